# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 toolchain.
# FRACTAL_WINDOWS_PREFIX names where the Windows builds of freeglut and
# GoogleTest are installed; programs built here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix) # POSIX threads: std::mutex for GoogleTest
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${FRACTAL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Through the platform's launcher: Wine with address randomisation off, as
# with it on about one start in a hundred fails before the program runs
# ("failed to map the shared user data").
include(${CMAKE_CURRENT_LIST_DIR}/platform_launcher.cmake)
fractal_platform_launcher(windows CMAKE_CROSSCOMPILING_EMULATOR)

# Everything linked in statically: the program needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
