// The web page's own immediate mode (web/immediate_mode.cpp), under Node:
// the program's display() hands WebGL the desktop's stream bit for bit, in
// the colour and projection the program set, in pieces drawn while the rest
// is still gathered; misuse draws nothing that it should not and leaves
// OpenGL's error for glGetError. WebGL itself is not there: what the layer
// hands over is recorded instead.

#include "expected.h"
#include "immediate_mode.h"
#include "stored_streams.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

void display(); // src/main.cpp

namespace {

struct Drawn {
    GLenum mode;
    std::vector<GLfloat> xy;
    std::vector<GLfloat> colour;
    std::vector<GLfloat> transform;
};
std::vector<Drawn> drawn; // what the layer handed over, call by call

} // namespace

void drawBatch(const Batch& batch)
{
    drawn.push_back({batch.mode,
                     {batch.xy, batch.xy + (2 * static_cast<std::ptrdiff_t>(batch.count))},
                     {batch.colour, batch.colour + 3},
                     {batch.transform, batch.transform + 16}});
}

// WebGL's own calls that display() makes, and WebGL's glGetError.
extern "C" {
void glClear(GLbitfield /*mask*/) {}
void glFlush(void) {}
GLenum emscripten_glGetError(void) { return GL_NO_ERROR; }
}

namespace {

// Each test starts with nothing drawn, no error kept, no pair open, white,
// and the projection that the program must set.
class ImmediateMode : public testing::Test {
protected:
    void SetUp() override
    {
        glEnd(); // closes a pair a test left open; else only sets an error
        // The errors that are left: OpenGL keeps one per kind at most, so a
        // layer that never clears them fails here at once, not in a loop.
        for (int read = 1; glGetError() != GL_NO_ERROR; ++read) {
            ASSERT_LT(read, 8) << "glGetError still reports an error after " << read << " reads";
        }
        glColor3f(1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        namespace world = expected::worldSquare;
        glOrtho(world::left, world::right, world::bottom, world::top, expected::depthRange[0], expected::depthRange[1]);
        drawn.clear();
    }
};

// Where the transform takes a point of the world square (column by column).
std::vector<GLfloat> place(const std::vector<GLfloat>& m, GLfloat x, GLfloat y)
{
    return {(m[0] * x) + (m[4] * y) + m[12], (m[1] * x) + (m[5] * y) + m[13]};
}

// The vertices of all that was drawn, in order.
std::vector<GLfloat> allDrawn()
{
    std::vector<GLfloat> xy;
    for (const Drawn& piece : drawn) {
        xy.insert(xy.end(), piece.xy.begin(), piece.xy.end());
    }
    return xy;
}

TEST_F(ImmediateMode, DrawsARedisplayInWholeLinesHoldingTheDesktopStreamBitForBit)
{
    display();
    const std::vector<GLfloat> xy = allDrawn();
    ASSERT_EQ(xy.size(), 2 * kRootStream.vertices);
    EXPECT_EQ(hashOf(xy.data(), kRootStream.vertices), kRootStream.hash);
    // The world square fills the canvas: its lower left corner to the
    // canvas's, its upper right to the canvas's.
    namespace world = expected::worldSquare;
    std::vector<GLfloat> colour;
    for (const double component : expected::figureColour) {
        colour.push_back(static_cast<GLfloat>(component));
    }
    for (const Drawn& piece : drawn) {
        EXPECT_EQ(piece.mode, static_cast<GLenum>(GL_LINES));
        EXPECT_EQ(piece.xy.size() % 4, 0U) << "a line cut in two";
        EXPECT_EQ(piece.colour, colour);
        EXPECT_EQ(place(piece.transform, static_cast<GLfloat>(world::left), static_cast<GLfloat>(world::bottom)),
                  (std::vector<GLfloat>{-1, -1}));
        EXPECT_EQ(place(piece.transform, static_cast<GLfloat>(world::right), static_cast<GLfloat>(world::top)),
                  (std::vector<GLfloat>{1, 1}));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A large pair (x = n, y = -n for the nth vertex) of each primitive:
// separate points, lines and triangles are drawn in pieces of whole
// primitives before glEnd, so that the browser draws while the program
// computes; strips, loops and fans share vertices across any cut and are
// drawn whole at glEnd.
struct LargePair {
    const char* name;
    GLenum mode;
    std::size_t verticesPerPrimitive; // 0: primitives share vertices
};

void PrintTo(const LargePair& p, std::ostream* out) { *out << p.name; }

class LargePairs : public ImmediateMode, public testing::WithParamInterface<LargePair> {};

TEST_P(LargePairs, AreDrawnInPiecesOfWholePrimitivesAsGatheredUnlessTheyShareVertices)
{
    const LargePair& p = GetParam();
    constexpr int kVertices = 3 << 18; // whole points, lines and triangles
    glBegin(p.mode);
    for (int n = 0; n < kVertices; ++n) {
        glVertex2f(static_cast<GLfloat>(n), static_cast<GLfloat>(-n));
    }
    const std::size_t drawnBeforeEnd = drawn.size();
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (p.verticesPerPrimitive == 0) {
        EXPECT_EQ(drawnBeforeEnd, 0U);
        EXPECT_EQ(drawn.size(), 1U);
    } else {
        EXPECT_GT(drawnBeforeEnd, 0U) << "nothing drawn until glEnd";
        for (const Drawn& piece : drawn) {
            EXPECT_EQ(piece.xy.size() % (2 * p.verticesPerPrimitive), 0U) << "a primitive cut in two";
        }
    }
    const std::vector<GLfloat> xy = allDrawn();
    ASSERT_EQ(xy.size(), 2U * kVertices);
    for (std::size_t n = 0; n < kVertices; ++n) {
        ASSERT_EQ(xy[2 * n], static_cast<GLfloat>(n)) << "vertex " << n;
        ASSERT_EQ(xy[(2 * n) + 1], -static_cast<GLfloat>(n)) << "vertex " << n;
    }
    for (const Drawn& piece : drawn) {
        EXPECT_EQ(piece.mode, p.mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, LargePairs,
                         testing::Values(LargePair{"Points", GL_POINTS, 1}, LargePair{"Lines", GL_LINES, 2},
                                         LargePair{"Triangles", GL_TRIANGLES, 3},
                                         LargePair{"LineStrip", GL_LINE_STRIP, 0},
                                         LargePair{"LineLoop", GL_LINE_LOOP, 0},
                                         LargePair{"TriangleStrip", GL_TRIANGLE_STRIP, 0},
                                         LargePair{"TriangleFan", GL_TRIANGLE_FAN, 0}),
                         [](const testing::TestParamInfo<LargePair>& p) { return std::string(p.param.name); });

// Between two lines, a new colour draws each line in its own, as OpenGL does.
TEST_F(ImmediateMode, DrawsEachSeparatePrimitiveInTheColourSetBeforeIt)
{
    glBegin(GL_LINES);
    glVertex2f(10, 10);
    glVertex2f(20, 20);
    glColor3f(0, 1, 0);
    glVertex2f(30, 30);
    glVertex2f(40, 40);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(drawn.size(), 2U);
    EXPECT_EQ(drawn[0].xy, (std::vector<GLfloat>{10, 10, 20, 20}));
    EXPECT_EQ(drawn[0].colour, (std::vector<GLfloat>{1, 1, 1}));
    EXPECT_EQ(drawn[1].xy, (std::vector<GLfloat>{30, 30, 40, 40}));
    EXPECT_EQ(drawn[1].colour, (std::vector<GLfloat>{0, 1, 0}));
}

// Calls that OpenGL refuses, or that the layer cannot draw, each followed
// by a line (two vertices) that the layer may or may not draw.
void line()
{
    glVertex2f(10, 10);
    glVertex2f(20, 20);
}
void drawLine()
{
    glBegin(GL_LINES);
    line();
    glEnd();
}
void vertexOutsideAPair()
{
    glVertex2f(1, 2);
    drawLine();
}
void vertexAfterAPair()
{
    drawLine();
    glVertex2f(1, 2);
}
void nestedBegin()
{
    glBegin(GL_LINES);
    glVertex2f(10, 10);
    glBegin(GL_TRIANGLES);
    glVertex2f(20, 20);
    glEnd();
}
void endWithoutBegin() { glEnd(); }
void primitiveWebGLLacks()
{
    glBegin(GL_QUADS);
    line();
    line();
    glEnd();
}
void colourChangedWithinALine()
{
    glBegin(GL_LINES);
    line();
    glVertex2f(30, 30);
    glColor3f(0, 1, 0);
    glVertex2f(40, 40);
    line();
    glEnd();
}
void colourChangedWithinAStrip()
{
    glBegin(GL_LINE_STRIP);
    line();
    glColor3f(0, 1, 0);
    glVertex2f(30, 30);
    glEnd();
}
void matrixChangedWithinAPair()
{
    glBegin(GL_LINES);
    glLoadIdentity();
    line();
    glEnd();
}
void emptyProjection()
{
    glOrtho(0, 0, 0, 100, -1, 1);
    drawLine();
}
void matrixTheLayerLacks()
{
    glMatrixMode(GL_TEXTURE);
    drawLine();
}

struct Misuse {
    const char* name;
    void (*calls)();
    GLenum error;              // what glGetError gives first
    std::size_t drawnVertices; // in the one call drawn, or 0: nothing drawn
};

void PrintTo(const Misuse& m, std::ostream* out) { *out << m.name; }

class Misused : public ImmediateMode, public testing::WithParamInterface<Misuse> {};

TEST_P(Misused, ChangesNothingAndKeepsOpenGLsError)
{
    const Misuse& m = GetParam();
    m.calls();
    EXPECT_EQ(glGetError(), m.error);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the error is reported once";
    if (m.drawnVertices == 0) {
        EXPECT_TRUE(drawn.empty()) << drawn.size() << " pairs drawn";
    } else {
        ASSERT_EQ(drawn.size(), 1U);
        EXPECT_EQ(drawn.front().mode, static_cast<GLenum>(GL_LINES));
        EXPECT_EQ(drawn.front().xy.size(), 2 * m.drawnVertices);
        EXPECT_EQ(place(drawn.front().transform, 100, 100), (std::vector<GLfloat>{1, 1})) << "the projection changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Misused,
    testing::Values(Misuse{"VertexOutsideAPair", vertexOutsideAPair, GL_INVALID_OPERATION, 2},
                    Misuse{"VertexAfterAPair", vertexAfterAPair, GL_INVALID_OPERATION, 2},
                    Misuse{"NestedBegin", nestedBegin, GL_INVALID_OPERATION, 2},
                    Misuse{"EndWithoutBegin", endWithoutBegin, GL_INVALID_OPERATION, 0},
                    Misuse{"PrimitiveWebGLLacks", primitiveWebGLLacks, GL_INVALID_ENUM, 0},
                    Misuse{"ColourChangedWithinALine", colourChangedWithinALine, GL_INVALID_OPERATION, 2},
                    Misuse{"ColourChangedWithinAStrip", colourChangedWithinAStrip, GL_INVALID_OPERATION, 0},
                    Misuse{"MatrixChangedWithinAPair", matrixChangedWithinAPair, GL_INVALID_OPERATION, 2},
                    Misuse{"EmptyProjection", emptyProjection, GL_INVALID_VALUE, 2},
                    Misuse{"MatrixTheLayerLacks", matrixTheLayerLacks, GL_INVALID_ENUM, 2}),
    [](const testing::TestParamInfo<Misuse>& p) { return std::string(p.param.name); });

} // namespace
