/*
 * Defines the OpenGL and GLUT functions as plain bookkeeping, so a program linked with it opens no
 * window and draws nothing. The definitions all go through record(), which adds to one list that
 * takeCalls() hands over and empties. The handlers and glutInit's pointers are kept beside that
 * list, so they survive takeCalls(). This state is global and has no lock, so the program and the
 * test must use it from one thread.
 */
#include "call_recorder.h"

#include <GL/glut.h>

#include <cstdio>
#include <utility>

namespace {

std::vector<Call> calls;
DisplayHandler displayHandler = nullptr;
KeyboardHandler keyboardHandler = nullptr;
const int* argumentCount = nullptr;
char** arguments = nullptr;

// Compares with the last entry only, so the order of different calls is kept: three glVertex2f, a
// glEnd and another glVertex2f become three entries, with times 3, 1 and 1.
void record(std::string signature, std::vector<double> numbers = {}, std::string text = {})
{
    // A repeat's numbers and text are dropped, which keeps a long run of vertices down to one
    // entry.
    if (!calls.empty() && calls.back().signature == signature) {
        ++calls.back().times;
        return;
    }
    calls.push_back({std::move(signature), std::move(numbers), std::move(text), 1});
}

// An enumerant by its OpenGL name, or in hexadecimal if it is none of those
// that the program may give this call.
std::string named(unsigned value, const std::vector<std::pair<unsigned, const char*>>& names)
{
    for (const auto& [number, name] : names) {
        if (number == value) {
            return name;
        }
    }
    // Room for "0x", the eight digits of a 32-bit value and the terminating null.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", value);
    return hex;
}

} // namespace

// Leaves an empty list behind, so the next call starts a new entry even if it repeats the last one
// taken.
std::vector<Call> takeCalls() { return std::exchange(calls, {}); }
DisplayHandler registeredDisplay() { return displayHandler; }
KeyboardHandler registeredKeyboard() { return keyboardHandler; }
const int* initArgumentCount() { return argumentCount; }
char** initArguments() { return arguments; }

// --- OpenGL -------------------------------------------------------------------

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)
{
    record("glClearColor", {red, green, blue, alpha});
}

void glClear(GLbitfield mask)
{
    // Any other buffer's bit, alone or with the colour's, shows in the name.
    const std::string buffers = named(mask, {{GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"},
                                             {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
                                             {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"},
                                             {GL_ACCUM_BUFFER_BIT, "GL_ACCUM_BUFFER_BIT"}});
    // The mask is matched whole, not bit by bit: colour and depth together, 0x4000 | 0x100, give
    // "glClear(0x4100)".
    record("glClear(" + buffers + ")");
}

void glMatrixMode(GLenum mode)
{
    record("glMatrixMode(" +
           named(mode, {{GL_MODELVIEW, "GL_MODELVIEW"}, {GL_PROJECTION, "GL_PROJECTION"}, {GL_TEXTURE, "GL_TEXTURE"}}) +
           ")");
}

void glLoadIdentity() { record("glLoadIdentity"); }

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearVal, GLdouble farVal)
{
    record("glOrtho", {left, right, bottom, top, nearVal, farVal});
}

// The floats are widened to double without rounding, so 0.2F is stored as the float's value, which
// differs from the double 0.2.
void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { record("glColor3f", {red, green, blue}); }

void glBegin(GLenum mode)
{
    record("glBegin(" +
           named(mode, {{GL_POINTS, "GL_POINTS"},
                        {GL_LINES, "GL_LINES"},
                        {GL_LINE_LOOP, "GL_LINE_LOOP"},
                        {GL_LINE_STRIP, "GL_LINE_STRIP"},
                        {GL_TRIANGLES, "GL_TRIANGLES"},
                        {GL_TRIANGLE_STRIP, "GL_TRIANGLE_STRIP"},
                        {GL_TRIANGLE_FAN, "GL_TRIANGLE_FAN"},
                        {GL_QUADS, "GL_QUADS"},
                        {GL_QUAD_STRIP, "GL_QUAD_STRIP"},
                        {GL_POLYGON, "GL_POLYGON"}}) +
           ")");
}

void glVertex2f(GLfloat x, GLfloat y) { record("glVertex2f", {x, y}); }

void glEnd() { record("glEnd"); }

void glFlush() { record("glFlush"); }

// --- GLUT ---------------------------------------------------------------------

// NOLINTNEXTLINE(readability-non-const-parameter): glut.h gives the toolkit the count to change
void glutInit(int* pargc, char** argv)
{
    // Keeps the caller's own pointers, not copies, so they are valid only as long as the caller's
    // variables; the number recorded below is the count at this moment.
    argumentCount = pargc;
    arguments = argv;
    record("glutInit", {static_cast<double>(*pargc)});
}

void glutInitDisplayMode(unsigned int mode) { record("glutInitDisplayMode", {static_cast<double>(mode)}); }

void glutInitWindowSize(int width, int height)
{
    // The casts are needed because int to double is a narrowing conversion inside braces.
    record("glutInitWindowSize", {static_cast<double>(width), static_cast<double>(height)});
}

void glutInitWindowPosition(int x, int y)
{
    record("glutInitWindowPosition", {static_cast<double>(x), static_cast<double>(y)});
}

int glutCreateWindow(const char* title)
{
    record("glutCreateWindow", {}, title);
    // GLUT numbers windows from 1, so the program sees a valid window.
    return 1;
}

void glutDisplayFunc(void (*callback)())
{
    displayHandler = callback;
    record("glutDisplayFunc");
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    keyboardHandler = callback;
    record("glutKeyboardFunc");
}

// Returns, where the toolkit's would not: the test goes on to call the
// handlers that the program registered.
void glutMainLoop() { record("glutMainLoop"); }
