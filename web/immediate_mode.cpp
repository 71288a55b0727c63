// The legacy calls, on one current colour, two matrices and one array of
// vertices that is kept from pair to pair. What a desktop driver does with
// them, the page does here: it gathers a glBegin/glEnd pair's vertices and
// hands them to drawBatch, each hand-over one upload and one draw call.
//
// A pair of separate points, lines or triangles is handed over in pieces as
// it is gathered, so that the browser draws one piece while the program
// computes the next, instead of starting only once the whole pair is there.
// A strip, loop or fan is handed over whole at glEnd, because its
// primitives share vertices across any cut.
//
// Misuse is answered as OpenGL answers it: the call changes nothing, and
// its error is kept for glGetError. What the layer cannot draw (a primitive
// WebGL lacks, a colour changed where OpenGL would blend two) is refused
// the same way: the pair draws nothing more, rather than something else.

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
    bool refused = false;          // this pair draws nothing more
    GLenum mode = GL_POINTS;       // this pair's primitive
    std::vector<GLfloat> xy;       // room for the vertices gathered, kept from pair to pair
    GLfloat* next = nullptr;       // where the pair's next vertex goes
    GLfloat* limit = nullptr;      // roomEnd() while a pair is open, else next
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

// The vertices of a piece: a whole number of points, lines and triangles
// (a multiple of 1, 2 and 3), 1.5 MiB of floats, 20 draw calls for the
// figure. In the page's benchmark, pieces from a third of this size to
// four times it did about equally well.
constexpr std::size_t kPieceVertices = 3 << 16;

// Floats in a primitive of `mode` that is drawn apart from its neighbours,
// or 0 for a strip, loop or fan.
std::size_t separateFloats(GLenum mode)
{
    switch (mode) {
    case GL_POINTS:
        return 2;
    case GL_LINES:
        return 4;
    case GL_TRIANGLES:
        return 6;
    default:
        return 0;
    }
}

// Floats that the vertices gathered and not yet drawn fill.
std::size_t filled() { return static_cast<std::size_t>(state.next - state.xy.data()); }

// Where the room for the pair's vertices ends: a piece, or all of it for a
// pair that is handed over whole.
GLfloat* roomEnd()
{
    const std::size_t room =
        separateFloats(state.mode) > 0 ? std::min(state.xy.size(), 2 * kPieceVertices) : state.xy.size();
    return state.xy.data() + room;
}

// Hands the vertices gathered to drawBatch and starts gathering again.
void drawGathered()
{
    if (!state.refused && filled() > 0) {
        const Matrix transform = state.projection * state.modelView;
        drawBatch({state.mode, state.xy.data(), static_cast<GLsizei>(filled() / 2), state.colour, transform.m});
    }
    state.next = state.xy.data();
}

// Adds a vertex where there is room for it.
void put(GLfloat x, GLfloat y)
{
    state.next[0] = x;
    state.next[1] = y;
    state.next += 2;
}

// glVertex2f's rare case, when `limit` leaves no room: outside a pair, an
// error; in a pair, a whole piece drawn, or else twice the room for the
// vertex. Out of line, so that glVertex2f stays small enough to be inlined
// into the geometry when the page is linked, and whole, so that the
// geometry's loop keeps `limit` in a register instead of reading it again
// after every vertex.
[[gnu::noinline]] void addVertexSlowly(GLfloat x, GLfloat y)
{
    if (!state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    if (separateFloats(state.mode) > 0 && filled() == 2 * kPieceVertices) {
        drawGathered();
    } else {
        const std::size_t used = filled();
        state.xy.resize(std::max<std::size_t>(1024, state.xy.size() * 2));
        state.next = state.xy.data() + used;
    }
    state.limit = roomEnd();
    put(x, y);
}

// A colour change inside a pair, before the new colour is set. The layer
// draws in one colour at a time: between separate primitives it draws what
// was gathered in the old colour, and the pair goes on in the new one, as
// in OpenGL. Inside a primitive, or after a strip's, loop's or fan's first
// vertex, OpenGL would blend the two colours along a primitive, which the
// layer cannot: the pair is refused from there on, after the whole
// separate primitives before the change are drawn (a strip, loop or fan,
// handed over whole at glEnd, draws nothing).
void changeColourInPair()
{
    const std::size_t separate = separateFloats(state.mode);
    if (separate == 0) {
        if (filled() > 0) {
            state.refused = true;
            fail(GL_INVALID_OPERATION);
        }
        return;
    }
    const std::size_t begun = filled() % separate; // floats of a primitive begun
    state.next -= begun;
    drawGathered();
    if (begun > 0) {
        state.refused = true;
        fail(GL_INVALID_OPERATION);
    }
}

} // namespace

extern "C" {

// Sets the colour of what is drawn next.
void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    const bool changed = red != state.colour[0] || green != state.colour[1] || blue != state.colour[2];
    if (state.inPair && changed && !state.refused) {
        changeColourInPair();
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
    state.limit = roomEnd();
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

// Closes the pair and draws what is left of it.
void glEnd(void)
{
    if (!state.inPair) {
        fail(GL_INVALID_OPERATION);
        return;
    }
    state.inPair = false;
    drawGathered();
    state.limit = state.next;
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
