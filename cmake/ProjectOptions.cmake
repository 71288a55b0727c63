# Compiler settings shared by every target of the project, carried by one
# interface target so that each target opts in with a single link line.

option(FRACTAL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

set(CMAKE_CXX_EXTENSIONS OFF)

add_library(fractal_options INTERFACE)
target_compile_features(fractal_options INTERFACE cxx_std_17)
target_compile_options(fractal_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    $<$<BOOL:${FRACTAL_WARNINGS_AS_ERRORS}>:-Werror>
    # The geometry is evaluated in double precision in the order written;
    # a fused multiply-add would round differently on CPUs that have one.
    -ffp-contract=off)

# AddressSanitizer and UndefinedBehaviorSanitizer for every target; any
# finding ends the process.
# Leaks that the OpenGL libraries and the toolkit still hold at exit are
# suppressed by library (see cmake/sanitizer/lsan.supp).
option(FRACTAL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(FRACTAL_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(fractal_options INTERFACE ${sanitizers})
    target_link_options(fractal_options INTERFACE ${sanitizers})
    set(FRACTAL_LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizer/lsan.supp")
endif()
