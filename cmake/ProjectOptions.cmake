# Compiler settings shared by every target of the project, carried by one
# interface target so that each target opts in with a single link line.

option(FRACTAL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(CMAKE_CXX_EXTENSIONS OFF)

add_library(fractal_options INTERFACE)
target_compile_features(fractal_options INTERFACE cxx_std_17)
# The geometry is evaluated in double precision in the order written; a
# fused multiply-add would round differently on CPUs that have one, so no
# compiler may contract expressions (MSVC does not unless asked).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(fractal_options INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        $<$<BOOL:${FRACTAL_WARNINGS_AS_ERRORS}>:-Werror>
        -ffp-contract=off)
elseif(MSVC)
    target_compile_options(fractal_options INTERFACE
        /W4 $<$<BOOL:${FRACTAL_WARNINGS_AS_ERRORS}>:/WX> /fp:precise)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer for every target; any
# finding ends the process.
# Leaks that the OpenGL libraries and the toolkit still hold at exit are
# suppressed by library (see cmake/sanitizer/lsan.supp).
option(FRACTAL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (GCC, Clang)" OFF)
if(FRACTAL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    # Debug info of line tables and functions only (-g1, after the build
    # type's -g): a report names each frame, inlined ones too, by function,
    # file and line from that alone, and the build compiles in a sixth less
    # time. Its paths (and so the reports') are relative to the checkout,
    # wherever it lies: the same sources compile to the same objects in any
    # clone, which ccache can then share.
    target_compile_options(fractal_options INTERFACE ${sanitizers} -g1 -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
    target_link_options(fractal_options INTERFACE ${sanitizers})
    # Quoted: the sanitizers split their options at spaces, and a checkout's
    # path may have one. The list of suppressions used is not printed: a
    # program that prints nothing of its own says nothing at exit either,
    # while a leak's report still is.
    set(FRACTAL_LSAN_OPTIONS "suppressions='${CMAKE_CURRENT_LIST_DIR}/sanitizer/lsan.supp':print_suppressions=0")
endif()

# In sanitizer builds, keeps the OpenGL driver loaded at exit in a program
# that loads it (the program itself, and the tests and tools that ask the
# driver for its name), so that a leak report names the library that
# allocated the memory and the suppressions can match it.
function(fractal_keep_modules_loaded target)
    if(FRACTAL_SANITIZE)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer/keep_modules_loaded.cpp)
    endif()
endfunction()
