#pragma once

// Stands in for libGL and libglut in a test binary that links the program's
// own main.cpp and geometry in their place: every call that the program
// makes to either is recorded, in order, with its arguments. The calls that
// the program is to make are defined here, and no other: a call to any
// other function of OpenGL or GLUT does not link, and the linker names it.

#include <cstddef>
#include <string>
#include <vector>

struct Call {
    // The function's name, with its enumerant where it takes one, by its
    // OpenGL name: "glBegin(GL_LINES)", "glClear(GL_COLOR_BUFFER_BIT)".
    std::string signature;
    std::vector<double> numbers; // its other arguments, in order (a string's in text)
    std::string text;
    // A run of calls of the same signature is one entry: how many, with
    // the first call's arguments.
    std::size_t times = 1;
};

// The calls made since the last takeCalls() (or the start), and no more.
std::vector<Call> takeCalls();

// What the program handed to the toolkit: its handlers (null until it
// registers one), and glutInit's argument count and vector.
using DisplayHandler = void (*)();
using KeyboardHandler = void (*)(unsigned char, int, int);
DisplayHandler registeredDisplay();
KeyboardHandler registeredKeyboard();
const int* initArgumentCount();
char** initArguments();
