// The legacy calls, on one current colour, two matrices and one array of
// vertices that is kept from pair to pair (it grows only when a pair is
// larger than any before). What a desktop driver does with them, the page
// does here: a glBegin/glEnd pair becomes one upload and one draw call.
//
// Misuse is answered as OpenGL answers it: the call changes nothing, and
// its error is kept for glGetError. What the layer cannot draw (a primitive
// WebGL lacks, a colour changed inside a pair) is refused the same way: the
// pair draws nothing, rather than something else.

#include "immediate_mode.h"

#include <algorithm>
#include <cstddef>
#include <vector>

extern "C" GLenum emscripten_glGetError(void); // WebGL's own glGetError, under the name Emscripten also gives it

namespace {

struct Matrix {
    GLfloat m[16]; // column by column, as OpenGL keeps it
};

constexpr Matrix kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix product{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            GLfloat sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[(k * 4) + row] * b.m[(column * 4) + k];
            }
            product.m[(column * 4) + row] = sum;
        }
    }
    return product;
}

struct State {
    GLenum error = GL_NO_ERROR;    // the first error since glGetError last read one
    bool inPair = false;           // between glBegin and glEnd
    bool refused = false;          // this pair draws nothing
    GLenum mode = GL_POINTS;       // this pair's primitive
    std::vector<GLfloat> xy;       // room for a pair's vertices, kept from pair to pair
    GLfloat* next = nullptr;       // where the pair's next vertex goes
    GLfloat* limit = nullptr;      // the room's end while a pair is open, else next
    GLfloat colour[3] = {1, 1, 1}; // OpenGL's first current colour is white
    GLenum matrixMode = GL_MODELVIEW;
    Matrix projection = kIdentity;
    Matrix modelView = kIdentity;
};

State state;

void fail(GLenum error)
{
    if (state.error == GL_NO_ERROR) {
        state.error = error;
    }
}

Matrix& currentMatrix() { return state.matrixMode == GL_PROJECTION ? state.projection : state.modelView; }

// Floats that the open pair's vertices fill.
std::size_t filled() { return static_cast<std::size_t>(state.next - state.xy.data()); }

// Adds a vertex where there is room for it.
void put(GLfloat x, GLfloat y)
{
    state.next[0] = x;
    state.next[1] = y;
    state.next += 2;
}

// glVertex2f's rare case, when `limit` leaves no room: outside a pair, an
// error; in a pair, twice the room for the vertex. Out of line, so that
// glVertex2f stays small enough to be inlined into the geometry when the
// page is linked, and whole, so that the geometry's loop keeps `limit` in
// a register instead of reading it again after every vertex.
[[gnu::noinline]] void addVertexSlowly(GLfloat x, GLfloat y)
{
    if (!state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    const std::size_t used = filled();
    state.xy.resize(std::max<std::size_t>(1024, state.xy.size() * 2));
    state.next = state.xy.data() + used;
    state.limit = state.xy.data() + state.xy.size();
    put(x, y);
}

} // namespace

extern "C" {

// Sets the colour of what is drawn next. The layer draws a pair in one
// colour, so a change after the pair's first vertex refuses the pair.
void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    const bool changed = red != state.colour[0] || green != state.colour[1] || blue != state.colour[2];
    if (state.inPair && changed && filled() > 0) {
        state.refused = true;
        fail(GL_INVALID_OPERATION);
    }
    state.colour[0] = red;
    state.colour[1] = green;
    state.colour[2] = blue;
}

// Opens a pair of the given primitive: WebGL's points, lines and triangles.
void glBegin(GLenum mode)
{
    if (state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (mode > GL_TRIANGLE_FAN) { // quads and polygons: not WebGL's
        fail(GL_INVALID_ENUM);
        return;
    }
    state.inPair = true;
    state.refused = false;
    state.mode = mode;
    state.next = state.xy.data();
    state.limit = state.xy.data() + state.xy.size();
}

// Adds a vertex to the open pair. The figure makes millions a redisplay, so
// one test answers both whether a pair is open and whether it has room.
void glVertex2f(GLfloat x, GLfloat y)
{
    if (state.limit - state.next < 2) {
        addVertexSlowly(x, y);
        return;
    }
    put(x, y);
}

// Closes the pair and draws it.
void glEnd(void)
{
    if (!state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    state.inPair = false;
    state.limit = state.next;
    if (state.refused || filled() == 0) {
        return;
    }
    const Matrix transform = state.projection * state.modelView;
    drawBatch({state.mode, state.xy.data(), static_cast<GLsizei>(filled() / 2), state.colour, transform.m});
}

// Chooses the matrix that glLoadIdentity and glOrtho change.
void glMatrixMode(GLenum mode)
{
    if (state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
        fail(GL_INVALID_ENUM);
        return;
    }
    state.matrixMode = mode;
}

// Resets the current matrix.
void glLoadIdentity(void)
{
    if (state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    currentMatrix() = kIdentity;
}

// Multiplies the current matrix by a parallel projection of the given box,
// computed in single precision as desktop drivers do.
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)
{
    if (state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (left == right || bottom == top || zNear == zFar) {
        fail(GL_INVALID_VALUE);
        return;
    }
    const auto l = static_cast<GLfloat>(left);
    const auto r = static_cast<GLfloat>(right);
    const auto b = static_cast<GLfloat>(bottom);
    const auto t = static_cast<GLfloat>(top);
    const auto n = static_cast<GLfloat>(zNear);
    const auto f = static_cast<GLfloat>(zFar);
    Matrix ortho = kIdentity;
    ortho.m[0] = 2 / (r - l);
    ortho.m[5] = 2 / (t - b);
    ortho.m[10] = -2 / (f - n);
    ortho.m[12] = -(r + l) / (r - l);
    ortho.m[13] = -(t + b) / (t - b);
    ortho.m[14] = -(f + n) / (f - n);
    currentMatrix() = currentMatrix() * ortho;
}

// The layer's first error since the last call, else WebGL's.
GLenum glGetError(void)
{
    const GLenum error = state.error;
    if (error != GL_NO_ERROR) {
        state.error = GL_NO_ERROR;
        return error;
    }
    return emscripten_glGetError();
}

} // extern "C"
