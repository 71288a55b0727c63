# Writes the proof's record of what the program must show (a JSON file) as
# a C++ header, namespace `expected`, for the tests and tools in C++; the
# page's tests in Node read the same file with JSON.parse. CMake's own JSON
# parser reads it, at configure time, and the header is written again only
# when the record changes.
#
#   expected_header(RECORD HEADER)
#
# An object becomes a namespace, a string a const char*, a number an int
# (written without a point) or a double, an array of numbers or of strings a
# std::array,
# true and false a bool, each with its comment (the member "//NAME" of the
# same object, if there is one); "//" alone is the record's comment, at the
# header's top. CMake lists an object's members in the order of their names.

# The C++ type of a number as the record writes it: int without a point or
# an exponent, else double.
function(expected_number_type out text what)
    if(NOT text MATCHES "^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$")
        message(FATAL_ERROR "${expected_record}: ${what} is ${text}, not a number")
    elseif(text MATCHES "^-?[0-9]+$")
        set(${out} int PARENT_SCOPE)
    else()
        set(${out} double PARENT_SCOPE)
    endif()
endfunction()

# A string of the record as a C++ literal.
function(expected_string out text what)
    if(text MATCHES "[\"\\\\]")
        message(FATAL_ERROR "${expected_record}: ${what} has a quote or a backslash, which this does not escape")
    endif()
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The C++ for the member `name` of the object `json`, in `out`.
function(expected_member out json name)
    if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9]*$")
        message(FATAL_ERROR "${expected_record}: ${name} is not a name for C++")
    endif()
    string(JSON type TYPE "${json}" "${name}")
    string(JSON value GET "${json}" "${name}")
    if(type STREQUAL "OBJECT")
        expected_members(members "${value}")
        set(code "namespace ${name} {\n${members}} // namespace ${name}\n")
    elseif(type STREQUAL "ARRAY")
        string(JSON count LENGTH "${value}")
        math(EXPR last "${count} - 1")
        set(elements "")
        set(array_type int)
        foreach(i RANGE ${last})
            string(JSON element_json_type TYPE "${value}" ${i})
            string(JSON element GET "${value}" ${i})
            if(element_json_type STREQUAL "STRING")
                expected_string(element "${element}" "${name}[${i}]")
                set(element_type "const char*")
            else()
                expected_number_type(element_type "${element}" "${name}[${i}]")
            endif()
            if(i GREATER 0 AND NOT element_type STREQUAL array_type
               AND (element_type STREQUAL "const char*" OR array_type STREQUAL "const char*"))
                message(FATAL_ERROR "${expected_record}: ${name} mixes strings and numbers")
            endif()
            if(NOT array_type STREQUAL "double")
                set(array_type "${element_type}")
            endif()
            list(APPEND elements "${element}")
        endforeach()
        list(JOIN elements ", " elements)
        set(code "inline constexpr std::array<${array_type}, ${count}> ${name}{${elements}};\n")
    elseif(type STREQUAL "STRING")
        expected_string(literal "${value}" "${name}")
        set(code "inline constexpr const char* ${name} = ${literal};\n")
    elseif(type STREQUAL "NUMBER")
        expected_number_type(number_type "${value}" "${name}")
        set(code "inline constexpr ${number_type} ${name} = ${value};\n")
    elseif(type STREQUAL "BOOLEAN")
        string(TOLOWER "${value}" value)
        set(code "inline constexpr bool ${name} = ${value};\n")
    else()
        message(FATAL_ERROR "${expected_record}: ${name} is ${type}, which has no C++ form here")
    endif()
    set(${out} "${code}" PARENT_SCOPE)
endfunction()

# The members of the object `json`, each after its comment, in `out`.
function(expected_members out json)
    string(JSON count LENGTH "${json}")
    math(EXPR last "${count} - 1")
    set(code "")
    foreach(i RANGE ${last})
        string(JSON name MEMBER "${json}" ${i})
        if(name MATCHES "^//")
            continue() # a comment, written with its member (or at the top)
        endif()
        string(JSON comment ERROR_VARIABLE none GET "${json}" "//${name}")
        if(NOT none)
            string(APPEND code "// ${comment}\n")
        endif()
        expected_member(member "${json}" "${name}")
        string(APPEND code "${member}")
    endforeach()
    set(${out} "${code}" PARENT_SCOPE)
endfunction()

function(expected_header record header)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${record})
    set(expected_record ${record})
    file(READ ${record} json)
    string(JSON about GET "${json}" "//")
    expected_members(code "${json}")
    set(content "#pragma once\n\n// Written by tools/expected.cmake from tests/expected.json: edit that instead.\n")
    string(APPEND content "// ${about}\n\n#include <array>\n\nnamespace expected {\n${code}} // namespace expected\n")
    # Written only when it changes, so that an unchanged record rebuilds nothing.
    set(written "")
    if(EXISTS ${header})
        file(READ ${header} written)
    endif()
    if(NOT written STREQUAL content)
        file(WRITE ${header} "${content}")
    endif()
endfunction()
