#include "fractal.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace {

// The cosine and sine of an angle: the direction of a corner or of a child.
struct Turn {
    double cosine;
    double sine;
};

Turn turn(double angle) { return {std::cos(angle), std::sin(angle)}; }

// The corners of a node's five passes, which depend on the node's angle alone:
// corner j of pass f lies at a(f, j) = ((j * ANGLE_STEP) * 2.0) + start(f).
struct NodeCorners {
    double angle = std::numeric_limits<double>::quiet_NaN(); // matches no angle
    Turn corners[5][5];
};

NodeCorners computeCorners(double angle)
{
    NodeCorners node;
    node.angle = angle;
    const double base = angle + HALF_TURN;
    for (int f = 0; f < 5; ++f) {
        const int i = (2 * f) + 1;
        const double start = (i * ANGLE_STEP) + base;
        for (int j = 0; j < 5; ++j) {
            node.corners[f][j] = turn(((j * ANGLE_STEP) * 2.0) + start);
        }
    }
    return node;
}

// The corners of the node angles met so far in one redisplay.
//
// The nodes of one generation have few distinct angles: 4g + 1 in generation
// g, 120 in the whole figure against 97,656 nodes. cos and sin are pure
// functions, so a node whose angle has exactly the bits of one met before
// reuses its corners instead of evaluating 25 cosines and sines again.
// Slots are kept per depth, so that descendants do not evict their
// ancestors' corners, and are picked by the angle's multiple of two
// ANGLE_STEPs, the spacing of one generation's angles.
class CornerMemo {
public:
    const NodeCorners& cornersOf(int depth, double angle)
    {
        const auto row = static_cast<unsigned>(depth) % kDepths;
        const auto column = static_cast<unsigned long long>(std::llround(angle / (2.0 * ANGLE_STEP))) % kColumns;
        NodeCorners& slot = slots_[row][column];
        if (!(slot.angle == angle)) {
            slot = computeCorners(angle);
        }
        return slot;
    }

private:
    static constexpr unsigned kDepths = 8;
    static constexpr unsigned long long kColumns = 32;
    NodeCorners slots_[kDepths][kColumns]{}; // every slot's angle starts as NaN
};

// Emits the point at `corner` on the circle of `radius` around the centre.
// The coordinates stay double until the OpenGL call.
void emitVertex(const Turn& corner, double radius, double centerX, double centerY)
{
    const double x = (corner.cosine * radius) + centerX;
    const double y = (corner.sine * radius) + centerY;
    glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y));
}

// Draws one node and its subtree.
//
// `directions` are the node's child directions, direction(f) =
// ((f * ANGLE_STEP) * 2.0) + angle: the very expression, on the very
// operands, of the parent's corners a(f', j) on the pass f' that leads here,
// so the parent hands them down.
void drawNode(double angle, int depth, double centerX, double centerY, double size, const Turn (&directions)[5],
              CornerMemo& memo)
{
    const double k = std::cos(ANGLE_STEP);
    const double reach = (size * 2.0) * k;          // centre to each child's centre
    const double radius = size / ((k * 2.0) + 1.0); // pentagon circumradius, the children's size
    const double base = angle + HALF_TURN;
    const NodeCorners node = memo.cornersOf(depth, angle); // a copy: deep descendants may reuse the slot

    // Pass f draws four of the pentagon's five edges, starting one corner
    // further round each time, then descends into child f. The edge left out
    // faces that child and is drawn by the other four passes.
    for (int f = 0; f < 5; ++f) {
        const int i = (2 * f) + 1;
        const double childX = centerX - (directions[f].cosine * reach);
        const double childY = centerY - (directions[f].sine * reach);
        const double start = (i * ANGLE_STEP) + base;

        const Turn(&corners)[5] = node.corners[f];
        for (int j = 0; j < 4; ++j) {
            emitVertex(corners[j], radius, centerX, centerY);
            emitVertex(corners[j + 1], radius, centerX, centerY);
        }
        if (depth > 0) {
            drawNode(start, depth - 1, childX, childY, radius, corners, memo);
        }
    }
}

} // namespace

void drawFractal(double angle, int depth, double centerX, double centerY, double size)
{
    CornerMemo memo; // for this redisplay only
    Turn directions[5];
    for (int f = 0; f < 5; ++f) {
        directions[f] = turn(((f * ANGLE_STEP) * 2.0) + angle);
    }
    drawNode(angle, depth, centerX, centerY, size, directions, memo);
}
