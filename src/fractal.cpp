#include "fractal.h"

#include <GL/gl.h>

#include <cmath>

// Emits the vertex at polar angle `a` on the circle of `radius` around the
// centre. The coordinates stay double until the OpenGL call.
static void emitVertex(double a, double radius, double centerX, double centerY)
{
    const double x = (std::cos(a) * radius) + centerX;
    const double y = (std::sin(a) * radius) + centerY;
    glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y));
}

void drawFractal(double angle, int depth, double centerX, double centerY, double size)
{
    const double k = std::cos(ANGLE_STEP);
    const double reach = (size * 2.0) * k;         // centre to each child's centre
    const double radius = size / ((k * 2.0) + 1.0); // pentagon circumradius, the children's size
    const double base = angle + HALF_TURN;

    // Pass f draws four of the pentagon's five edges, starting one vertex
    // further round each time, then descends into child f. The edge left out
    // faces that child and is drawn by the other four passes.
    for (int f = 0; f < 5; ++f) {
        const int i = (2 * f) + 1;
        const double direction = ((f * ANGLE_STEP) * 2.0) + angle;
        const double childX = centerX - (std::cos(direction) * reach);
        const double childY = centerY - (std::sin(direction) * reach);
        const double start = (i * ANGLE_STEP) + base;

        for (int j = 0; j < 4; ++j) {
            emitVertex(((j * ANGLE_STEP) * 2.0) + start, radius, centerX, centerY);
            emitVertex((((j + 1) * ANGLE_STEP) * 2.0) + start, radius, centerX, centerY);
        }
        if (depth > 0) {
            drawFractal(start, depth - 1, childX, childY, radius);
        }
    }
}
