/*
 * Captures what drawFractal draws by defining glVertex2f itself. recordStream aims the shared
 * pointer at its own vector for one call, while countVertices relies on it being null; this shared
 * state allows one call at a time.
 */
#include "vertex_recorder.h"

#include "fractal.h"

#include <GL/gl.h>

namespace {
std::vector<Vertex>* recording = nullptr; // where vertices go; nowhere if null
std::size_t counted = 0;
} // namespace

// Stands in for libGL: the geometry's only OpenGL call.
extern "C" void glVertex2f(GLfloat x, GLfloat y)
{
    ++counted;
    if (recording != nullptr) {
        recording->push_back({x, y});
    }
}

std::vector<Vertex> recordStream(double angle, int depth, double centerX, double centerY, double size)
{
    std::vector<Vertex> stream;
    recording = &stream;
    drawFractal(angle, depth, centerX, centerY, size);
    // The vector is about to leave this function, so later vertices must not reach it.
    recording = nullptr;
    return stream;
}

std::vector<Vertex> recordRootStream() { return recordStream(0.0, 7, 55.0, 50.0, 20.0); }

std::size_t countVertices(double angle, int depth, double centerX, double centerY, double size)
{
    counted = 0;
    drawFractal(angle, depth, centerX, centerY, size);
    return counted;
}
