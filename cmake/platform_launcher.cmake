# The command that runs a platform's programs here, from its record in
# scripts/platforms.json: for a cross build's toolchain file, whose tests
# CTest runs through it.
#
#   fractal_platform_launcher(PLATFORM OUT)     OUT: the command, a list of words

function(fractal_platform_launcher platform out)
    set(record ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/platforms.json)
    file(READ ${record} json)
    string(JSON count LENGTH "${json}" ${platform} launcher)
    math(EXPR last "${count} - 1")
    set(words "")
    foreach(i RANGE ${last})
        string(JSON word GET "${json}" ${platform} launcher ${i})
        list(APPEND words "${word}")
    endforeach()
    set(${out} "${words}" PARENT_SCOPE)
endfunction()
