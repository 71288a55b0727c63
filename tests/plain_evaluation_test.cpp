// drawFractal computes each distinct angle's cosine and sine once per
// redisplay instead of once per vertex, and is built so that the compiler
// evaluates each formula in the order written. This test holds it to the
// plain reading of the formulas: a straightforward evaluation, written here
// and only here, with every product and sum rounded on its own whatever the
// compiler's flags, must give the same stream bit for bit.

#include "fractal.h"
#include "vertex_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ios>
#include <limits>
#include <ostream>
#include <vector>

namespace {

// Each product and each sum rounded on its own: a volatile result must be
// stored as a double before it is used, so no compiler can fuse it with the
// next operation, whatever its flags. `fused` evaluates a product followed
// by a sum as one fused multiply-add instead, as a compiler that contracts
// expressions would.
double rounded(double value)
{
    const volatile double stored = value;
    return stored;
}
double times(double a, double b) { return rounded(a * b); }
double plus(double a, double b) { return rounded(a + b); }
double timesPlus(double a, double b, double c, bool fused) { return fused ? std::fma(a, b, c) : plus(times(a, b), c); }

// Every formula in its plain order: k, reach, radius and base per node; per
// pass the direction, child centre and start; per vertex its angle, cosine
// and sine, evaluated afresh for every segment end.
void drawPlainly(double angle, int depth, double centerX, double centerY, double size, bool fused,
                 std::vector<Vertex>& out)
{
    const double k = std::cos(ANGLE_STEP);
    const double reach = times(times(size, 2.0), k);
    const double radius = rounded(size / plus(times(k, 2.0), 1.0));
    const double base = plus(angle, HALF_TURN);
    const auto vertex = [&](double a) {
        const double x = timesPlus(std::cos(a), radius, centerX, fused);
        const double y = timesPlus(std::sin(a), radius, centerY, fused);
        out.push_back({static_cast<float>(x), static_cast<float>(y)});
    };
    for (int f = 0; f < 5; ++f) {
        const int i = (2 * f) + 1;
        const double direction = timesPlus(times(f, ANGLE_STEP), 2.0, angle, fused);
        const double childX = timesPlus(-std::cos(direction), reach, centerX, fused); // centerX - cos * reach
        const double childY = timesPlus(-std::sin(direction), reach, centerY, fused);
        const double start = timesPlus(i, ANGLE_STEP, base, fused);
        for (int j = 0; j < 4; ++j) {
            vertex(timesPlus(times(j, ANGLE_STEP), 2.0, start, fused));
            vertex(timesPlus(times(j + 1, ANGLE_STEP), 2.0, start, fused));
        }
        if (depth > 0) {
            drawPlainly(start, depth - 1, childX, childY, radius, fused, out);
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

testing::AssertionResult sameStream(const std::vector<Vertex>& actual, const std::vector<Vertex>& expected)
{
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << actual.size() << " vertices against " << expected.size();
    }
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(),
                                      [](const Vertex& x, const Vertex& y) { return sameBits(x, y); });
    if (a == actual.end()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "vertex " << (a - actual.begin()) << ": (" << std::hexfloat << a->x << ", "
                                       << a->y << ") against (" << e->x << ", " << e->y << ")";
}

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
    drawPlainly(n.angle, n.depth, n.centerX, n.centerY, n.size, false, expected);
    EXPECT_TRUE(sameStream(recordStream(n.angle, n.depth, n.centerX, n.centerY, n.size), expected));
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

// Nodes whose streams show whether the compiler fused a multiply and an add.
// The root's stream does not: its rounding differences vanish when the
// coordinates become floats. These were found by a search for centres that
// cancel a corner's offset exactly, so that x or y is 0 when each operation
// is rounded on its own and the product's rounding error when it is fused:
// corner 1 of pass 0, in the node itself (x, then y) or in its first child.
constexpr Node kFusingShows[] = {
    {0x1.047d94c7ad9b6p+1, 0, -0x1.4ae6f837d1663p+3, 0x1.45698706107f6p+6, 0x1.302e95eef4f05p+5},
    {-0x1.f1571c460c856p+0, 0, 0x1.19d6a21c67645p+6, -0x1.4776889269feep-1, 0x1.cff9202d204b5p+4},
    {-0x1.6f5681e0bd608p+1, 1, -0x1.55a37a33ec20bp+2, 0x1.483a33c572e36p+6, 0x1.9306697f26d61p+1},
    {-0x1.a4103c3572f34p-1, 1, 0x1.324b3baa2634ep+6, -0x1.14fb776750cbcp+4, 0x1.a10b38fd7c3b3p+3},
};

INSTANTIATE_TEST_SUITE_P(FusingShows, PlainEvaluation, testing::ValuesIn(kFusingShows));

// Those nodes serve only while fusing does change their streams with this
// machine's math library.
TEST(FusingShows, InTheStreamsOfTheNodesKeptForIt)
{
    for (const Node& n : kFusingShows) {
        std::vector<Vertex> separate;
        std::vector<Vertex> fused;
        drawPlainly(n.angle, n.depth, n.centerX, n.centerY, n.size, false, separate);
        drawPlainly(n.angle, n.depth, n.centerX, n.centerY, n.size, true, fused);
        EXPECT_FALSE(sameStream(fused, separate)) << testing::PrintToString(n);
    }
}

} // namespace
