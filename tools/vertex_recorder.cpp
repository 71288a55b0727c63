#include "vertex_recorder.h"

#include "fractal.h"

#if defined(_WIN32)
#include <windows.h> // before gl.h, which needs its declarations there
#elif !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

namespace {

// What glVertex2f does with a vertex: pass it on to libGL (where this
// binary has it), only count it, or count and keep it.
enum class Mode : std::uint8_t { PassOn, Count, Record };
Mode mode = Mode::PassOn;
std::vector<Vertex>* recording = nullptr; // where Record keeps vertices
std::size_t counted = 0;
std::uintptr_t deepest = 0; // the lowest frame address seen while counting

// libGL's own glVertex2f where this binary has libGL, looked up once at start
// (a look-up may allocate, which the allocation test would count).
// (Windows and web builds have no libGL beside the recorder: the geometry's
// tests.)
using VertexFunction = void (*)(GLfloat, GLfloat);
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
const VertexFunction nextVertex2f = nullptr;
#else
const auto nextVertex2f = reinterpret_cast<VertexFunction>(dlsym(RTLD_NEXT, "glVertex2f"));
#endif

std::uintptr_t frameAddress() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// Draws one node with glVertex2f in the given mode; returns the vertex count.
std::size_t drawNode(const Node& node, Mode drawMode)
{
    mode = drawMode;
    counted = 0;
    deepest = UINTPTR_MAX;
    drawFractal(node.angle, node.depth, node.centerX, node.centerY, node.size);
    mode = Mode::PassOn;
    return counted;
}

// What the geometry's glVertex2f calls reach.
void APIENTRY recordVertex(GLfloat x, GLfloat y)
{
    switch (mode) {
    case Mode::Record:
        recording->push_back({x, y});
        [[fallthrough]];
    case Mode::Count:
        ++counted;
        deepest = std::min(deepest, frameAddress());
        break;
    case Mode::PassOn:
        if (nextVertex2f != nullptr) {
            nextVertex2f(x, y);
        }
        break;
    }
}

} // namespace

#if defined(_WIN32)
// The geometry calls glVertex2f through opengl32.dll's import slot, which
// the recorder fills in place of the DLL.
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier): the linker's name for that slot
void(APIENTRY* __imp_glVertex2f)(GLfloat, GLfloat) = recordVertex;
}
#else
// Stands in for libGL: the geometry's only OpenGL call.
extern "C" void glVertex2f(GLfloat x, GLfloat y) { recordVertex(x, y); }
#endif

std::optional<std::size_t> firstDifference(const std::vector<Vertex>& a, const std::vector<Vertex>& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    const auto [differs, unused] = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin(),
                                                 [](const Vertex& x, const Vertex& y) { return sameBits(x, y); });
    const auto index = static_cast<std::size_t>(differs - a.begin());
    if (index < common || a.size() != b.size()) {
        return index;
    }
    return std::nullopt;
}

std::vector<Vertex> recordStream(const Node& node)
{
    std::vector<Vertex> stream;
    recording = &stream;
    drawNode(node, Mode::Record);
    recording = nullptr;
    return stream;
}

std::size_t countVertices(const Node& node) { return drawNode(node, Mode::Count); }

std::size_t stackBytes(const Node& node)
{
    const std::uintptr_t top = frameAddress();
    drawNode(node, Mode::Count);
    return top - deepest;
}
