// drawFractal computes each distinct angle's cosine and sine once per
// redisplay instead of once per vertex, and is built so that the compiler
// evaluates each formula in the order written. This test holds it to the
// plain reading of the formulas (tools/plain_figure.cpp), evaluated with
// every product and sum rounded on its own whatever the compiler's flags:
// the streams must be the same bit for bit.

#include "plain_figure.h"
#include "stored_streams.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <vector>

namespace {

testing::AssertionResult sameStream(const std::vector<Vertex>& actual, const std::vector<Vertex>& expected)
{
    const std::optional<std::size_t> v = firstDifference(actual, expected);
    if (!v) {
        return testing::AssertionSuccess();
    }
    if (*v == actual.size() || *v == expected.size()) {
        return testing::AssertionFailure() << actual.size() << " vertices against " << expected.size();
    }
    return testing::AssertionFailure() << "vertex " << *v << ": (" << actual[*v].x << ", " << actual[*v].y
                                       << ") against (" << expected[*v].x << ", " << expected[*v].y << ")";
}

} // namespace

void PrintTo(const Node& n, std::ostream* out)
{
    *out << "angle " << n.angle << ", depth " << n.depth << ", centre (" << n.centerX << ", " << n.centerY << "), size "
         << n.size;
}

namespace {

class PlainEvaluation : public testing::TestWithParam<Node> {};

TEST_P(PlainEvaluation, GivesTheSameStreamBitForBit)
{
    EXPECT_TRUE(sameStream(recordStream(GetParam()), drawPlainly(GetParam())));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Nodes, PlainEvaluation,
                         testing::Values(kRootNode,                       // the root of every redisplay
                                         Node{1.0, 4, 10.0, 20.0, 5.0},   // another orientation
                                         Node{-2.5, 3, 50.0, 50.0, 30.0}, // a negative angle
                                         Node{1000.0, 3, 0.0, 0.0, 1.0},  // a large angle, never reduced
                                         Node{1e22, 1, 5.0, 5.0, 2.0},    // beyond the math library's fast range
                                         Node{1e10, 2, 50.0, 50.0, 20.0}, // two angles in one table slot (below)
                                         Node{0.3, 8, 40.0, 60.0, 20.0},  // deeper than the root: nine generations
                                         Node{0.0, 2, 55.0, 50.0, 0.0},   // size 0
                                         Node{0.0, -3, 55.0, 50.0, 20.0}, // no children
                                         Node{kNaN, 1, 55.0, 50.0, 20.0}, // nonsense in, the same nonsense out
                                         Node{kInfinity, 1, 0.0, 0.0, 1.0}));
// drawFractal keeps each angle's entry in a slot chosen by the angle's
// multiple of two ANGLE_STEPs. At 1e10 the angles are coarse enough that
// two paths to the same multiple round to different angles (child 0's first
// child, and child 3, differ in the last bit): the second must get its own
// entry, not the first's.

// Nodes whose streams show whether the compiler fused a multiply and an
// add (support/stored_streams.h).
INSTANTIATE_TEST_SUITE_P(FusingShows, PlainEvaluation, testing::ValuesIn(kFusingShows));

// Those nodes serve only while fusing does change their streams with this
// machine's math library.
TEST(FusingShows, InTheStreamsOfTheNodesKeptForIt)
{
    for (const Node& n : kFusingShows) {
        EXPECT_FALSE(sameStream(drawPlainly(n, true), drawPlainly(n))) << testing::PrintToString(n);
    }
}

} // namespace
