// exit() in a page. While GLUT draws, the page keeps the runtime alive
// (Module.noExitRuntime), as a desktop process lives on in its main loop, so
// the program's exit() must force the end: emscripten_force_exit runs the
// exit-time handlers, ends the runtime and tells the page (Module.onExit).
// The link routes the program's calls to exit() here (--wrap=exit).

#include <emscripten/emscripten.h>

extern "C" [[noreturn]] void __wrap_exit(int status) // NOLINT(bugprone-reserved-identifier): the linker's name
{
    emscripten_force_exit(status);
    __builtin_unreachable(); // it ends the program by unwinding
}
