// drawFractal computes each distinct angle's cosine and sine once per
// redisplay instead of once per vertex. This test holds it to the plain
// reading of the formulas: a straightforward evaluation, written here and
// only here, must give the same stream bit for bit.

#include "fractal.h"
#include "vertex_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

// Every formula in its plain order: k, reach, radius and base per node; per
// pass the direction, child centre and start; per vertex its angle, cosine
// and sine, evaluated afresh for every segment end.
void drawPlainly(double angle, int depth, double centerX, double centerY, double size, std::vector<Vertex>& out)
{
    const double k = std::cos(ANGLE_STEP);
    const double reach = (size * 2.0) * k;
    const double radius = size / ((k * 2.0) + 1.0);
    const double base = angle + HALF_TURN;
    const auto vertex = [&](double a) {
        const double x = (std::cos(a) * radius) + centerX;
        const double y = (std::sin(a) * radius) + centerY;
        out.push_back({static_cast<float>(x), static_cast<float>(y)});
    };
    for (int f = 0; f < 5; ++f) {
        const int i = (2 * f) + 1;
        const double direction = ((f * ANGLE_STEP) * 2.0) + angle;
        const double childX = centerX - (std::cos(direction) * reach);
        const double childY = centerY - (std::sin(direction) * reach);
        const double start = (i * ANGLE_STEP) + base;
        for (int j = 0; j < 4; ++j) {
            vertex(((j * ANGLE_STEP) * 2.0) + start);
            vertex((((j + 1) * ANGLE_STEP) * 2.0) + start);
        }
        if (depth > 0) {
            drawPlainly(start, depth - 1, childX, childY, radius, out);
        }
    }
}

struct Node {
    double angle;
    int depth;
    double centerX;
    double centerY;
    double size;
};

void PrintTo(const Node& n, std::ostream* out)
{
    *out << "angle " << n.angle << ", depth " << n.depth << ", centre (" << n.centerX << ", " << n.centerY << "), size "
         << n.size;
}

class PlainEvaluation : public testing::TestWithParam<Node> {};

TEST_P(PlainEvaluation, GivesTheSameStreamBitForBit)
{
    const Node n = GetParam();
    std::vector<Vertex> expected;
    drawPlainly(n.angle, n.depth, n.centerX, n.centerY, n.size, expected);
    const std::vector<Vertex> actual = recordStream(n.angle, n.depth, n.centerX, n.centerY, n.size);

    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t v = 0; v < actual.size(); ++v) {
        ASSERT_TRUE(sameBits(actual[v], expected[v])) << "vertex " << v << ": (" << actual[v].x << ", " << actual[v].y
                                                      << ") against (" << expected[v].x << ", " << expected[v].y << ")";
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Nodes, PlainEvaluation,
                         testing::Values(Node{0.0, 7, 55.0, 50.0, 20.0},  // the root of every redisplay
                                         Node{1.0, 4, 10.0, 20.0, 5.0},   // another orientation
                                         Node{-2.5, 3, 50.0, 50.0, 30.0}, // a negative angle
                                         Node{1000.0, 3, 0.0, 0.0, 1.0},  // a large angle, never reduced
                                         Node{1e22, 1, 5.0, 5.0, 2.0},    // beyond the math library's fast range
                                         Node{0.3, 8, 40.0, 60.0, 20.0},  // deeper than the root: nine generations
                                         Node{0.0, 2, 55.0, 50.0, 0.0},   // size 0
                                         Node{0.0, -3, 55.0, 50.0, 20.0}, // no children
                                         Node{kNaN, 1, 55.0, 50.0, 20.0}, // nonsense in, the same nonsense out
                                         Node{kInfinity, 1, 0.0, 0.0, 1.0}));

} // namespace
