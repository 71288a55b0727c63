// The figure's vertex stream, recorded by linking the geometry against a
// recording glVertex2f instead of libGL.

#include "vertex_recorder.h"
#if defined(FRACTAL_COUNTS_MATH)
#include "math_counter.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <vector>

namespace {

// cos and sin calls so far, where this platform's can be counted.
#if defined(FRACTAL_COUNTS_MATH)
constexpr bool kMathCounted = true;
long mathCalls() { return mathEvaluations(); }
#else
constexpr bool kMathCounted = false;
long mathCalls() { return 0; }
#endif

constexpr double kTolerance = 0.0001; // the reference figures have four decimals

struct Point {
    double x;
    double y;
};

void expectNear(const Vertex& actual, const Point& expected, std::size_t index)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << "vertex " << index;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << "vertex " << index;
}

// Centre of a pentagon drawn as one pass: the mean of its five corners
// P0, P1, P2, P3, P4, which the pass emits as P0 P1 P1 P2 P2 P3 P3 P4.
Point passCentre(const std::vector<Vertex>& stream, std::size_t first)
{
    Point sum{0.0, 0.0};
    for (std::size_t v : {0U, 1U, 3U, 5U, 7U}) {
        sum.x += stream[first + v].x;
        sum.y += stream[first + v].y;
    }
    return {sum.x / 5.0, sum.y / 5.0};
}

TEST(RootStream, StartsWithTheRootPassThenDescendsDepthFirst)
{
    const std::vector<Vertex> stream = recordStream();
    const Point expected[] = {
        // pass 0 of the root
        {48.8197, 45.5097},
        {57.3607, 42.7346},
        {57.3607, 42.7346},
        {62.6393, 50.0000},
        {62.6393, 50.0000},
        {57.3606, 57.2654},
        {57.3606, 57.2654},
        {48.8196, 54.4902},
        // pass 0 of child 0
        {23.5410, 52.7752},
        {20.2786, 51.7151},
        {20.2786, 51.7151},
        {20.2787, 48.2848},
        {20.2787, 48.2848},
        {23.5411, 47.2249},
        {23.5411, 47.2249},
        {25.5573, 50.0000},
        // first vertex of the first grandchild
        {32.9837, 56.2055},
    };
    ASSERT_GE(stream.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        expectNear(stream[i], expected[i], i);
    }
}

TEST(RootStream, HasEveryVertexInsideTheWorldSquare)
{
    const std::vector<Vertex> stream = recordStream();
    ASSERT_EQ(stream.size(), kRootVertexCount);

    const auto [left, right] =
        std::minmax_element(stream.begin(), stream.end(), [](const Vertex& a, const Vertex& b) { return a.x < b.x; });
    const auto [bottom, top] =
        std::minmax_element(stream.begin(), stream.end(), [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
    EXPECT_NEAR(left->x, expected::stream::left, kTolerance);
    EXPECT_NEAR(right->x, expected::stream::right, kTolerance);
    EXPECT_NEAR(bottom->y, expected::stream::bottom, kTolerance);
    EXPECT_NEAR(top->y, expected::stream::top, kTolerance);
}

// Each redisplay computes the figure afresh: the same stream, and, where
// the math library's calls can be counted, the same cos and sin
// evaluations, which anything kept from the last redisplay would spare.
TEST(RootStream, IsComputedAfreshAndTheSameOnEveryRedisplay)
{
    const long beforeFirst = mathCalls();
    const std::vector<Vertex> first = recordStream();
    const long beforeSecond = mathCalls();
    const std::vector<Vertex> second = recordStream();
    const long afterSecond = mathCalls();
    EXPECT_TRUE(first == second);
    if (!kMathCounted) {
        std::printf("cos and sin calls are not counted on this platform: the streams alone are compared\n");
        return;
    }
    EXPECT_GT(beforeSecond - beforeFirst, 0);
    EXPECT_EQ(afterSecond - beforeSecond, beforeSecond - beforeFirst) << "cos/sin evaluations, second against first";
}

TEST(RootChildren, SitAroundTheRootInTheFiveEdgeDirections)
{
    // With depth 1 each pass of the root (8 vertices) is followed by one
    // child's 40, so child f's first pass starts at 8 + 48 f.
    Node root = kRootNode;
    root.depth = 1;
    const std::vector<Vertex> stream = recordStream(root);
    const Point expected[] = {
        {22.6393, 50.0000}, {45.0000, 19.2232}, {81.1804, 30.9789}, {81.1803, 69.0212}, {44.9998, 80.7768},
    };
    for (std::size_t f = 0; f < 5; ++f) {
        const Point centre = passCentre(stream, 8 + (48 * f));
        EXPECT_NEAR(centre.x, expected[f].x, kTolerance) << "child " << f;
        EXPECT_NEAR(centre.y, expected[f].y, kTolerance) << "child " << f;
    }
}

TEST(RootStream, ShrinksEachGenerationByTheGoldenRatioSquared)
{
    // Generation g's first node starts at vertex 8 g: the stream descends
    // through every generation's first child before anything else.
    const std::vector<Vertex> stream = recordStream();
    const double radius[] = {7.6393, 2.9180, 1.1146, 0.4257, 0.1626, 0.0621, 0.0237, 0.0091};
    for (std::size_t g = 0; g < std::size(radius); ++g) {
        const Point centre = passCentre(stream, 8 * g);
        const Vertex& corner = stream[8 * g];
        EXPECT_NEAR(std::hypot(corner.x - centre.x, corner.y - centre.y), radius[g], kTolerance) << "generation " << g;
    }
}

struct NodeCase {
    int depth;
    double size;
    std::size_t vertices;
};

void PrintTo(const NodeCase& c, std::ostream* out) { *out << "depth " << c.depth << ", size " << c.size; }

class SingleNode : public testing::TestWithParam<NodeCase> {};

TEST_P(SingleNode, EmitsFortyVerticesPerNode)
{
    const NodeCase c = GetParam();
    const std::vector<Vertex> stream = recordStream({0.3, c.depth, 40.0, 60.0, c.size});
    EXPECT_EQ(stream.size(), c.vertices);
    if (c.size == 0.0) {
        // A node of size 0 collapses onto its centre, and so do its children.
        for (const Vertex& v : stream) {
            EXPECT_EQ(v, (Vertex{40.0F, 60.0F}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DepthAndSize, SingleNode,
                         testing::Values(NodeCase{0, 10.0, 40}, NodeCase{-1, 10.0, 40}, NodeCase{-50, 10.0, 40},
                                         NodeCase{1, 10.0, 240}, NodeCase{2, 10.0, 1240}, NodeCase{0, 0.0, 40},
                                         NodeCase{1, 0.0, 240}));

// Walks a node's part of the stream (its five passes interleaved with its
// children's subtrees) and checks that its twenty segments draw each of the
// pentagon's five edges four times, the copies equal to within rounding;
// counts the nodes walked into `nodes`.
std::size_t checkNode(const std::vector<Vertex>& stream, std::size_t at, int depth, std::size_t& nodes)
{
    ++nodes;
    std::vector<Vertex> corners;
    std::vector<std::pair<std::size_t, std::size_t>> edges; // corner indices
    const auto cornerOf = [&corners](const Vertex& v) {
        for (std::size_t c = 0; c < corners.size(); ++c) {
            if (std::abs(corners[c].x - v.x) < 1e-4F && std::abs(corners[c].y - v.y) < 1e-4F) {
                return c;
            }
        }
        corners.push_back(v);
        return corners.size() - 1;
    };
    for (int pass = 0; pass < 5; ++pass) {
        for (int segment = 0; segment < 4; ++segment, at += 2) {
            const std::size_t a = cornerOf(stream.at(at));
            const std::size_t b = cornerOf(stream.at(at + 1));
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
        if (depth > 0) {
            at = checkNode(stream, at, depth - 1, nodes);
        }
    }
    EXPECT_EQ(corners.size(), 5U) << "node at vertex " << at;
    for (std::size_t c = 0; c < 5; ++c) {
        const std::size_t next = (c + 1) % 5;
        const auto copies =
            std::count(edges.begin(), edges.end(), std::make_pair(std::min(c, next), std::max(c, next)));
        EXPECT_EQ(copies, 4) << "edge " << c << " of the node ending at vertex " << at;
    }
    return at;
}

TEST(RootStream, DrawsEveryPentagonClosedWithEachEdgeFourTimes)
{
    const std::vector<Vertex> stream = recordStream();
    std::size_t pentagons = 0;
    EXPECT_EQ(checkNode(stream, 0, kRootNode.depth, pentagons), stream.size());
    EXPECT_EQ(pentagons, static_cast<std::size_t>(expected::stream::pentagons));
}

} // namespace
