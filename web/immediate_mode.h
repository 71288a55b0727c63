#pragma once

// The page's own immediate mode: the legacy OpenGL calls that the program
// makes and WebGL lacks (glColor3f, glBegin, glVertex2f, glEnd,
// glMatrixMode, glLoadIdentity, glOrtho), in immediate_mode.cpp, gather a
// glBegin/glEnd pair's vertices and hand them to drawBatch, whole or in
// pieces, which draws them with WebGL (webgl_draw.cpp) or, in the tests,
// records them.

#include <GL/gl.h>

// One glBegin/glEnd pair, or a piece of one, ready to draw.
struct Batch {
    GLenum mode;              // GL_LINES, GL_TRIANGLES, ...: WebGL's own primitives
    const GLfloat* xy;        // x, y of each vertex in turn, as glVertex2f was given them
    GLsizei count;            // vertices
    const GLfloat* colour;    // red, green, blue: the current colour
    const GLfloat* transform; // projection x model-view, 4x4, column by column
};

// Draws one pair or piece (never an empty one, nor one of a refused pair).
void drawBatch(const Batch& batch);
