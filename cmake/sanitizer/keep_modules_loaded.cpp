// Linked into the program, and into the tests and tools that load the OpenGL
// driver themselves, in sanitizer builds only.
//
// At exit the OpenGL libraries unload Mesa's driver with dlclose before
// LeakSanitizer looks for leaks. The driver's memory then shows up as leaked
// from an "<unknown module>", which no suppression can name. Keeping every
// module loaded lets the leak report say which library allocated what.

extern "C" int dlclose(void* /*handle*/) { return 0; }
