/*
 * Builds the figure as a flat list of segment ends, two vertices to a segment. Each level of the
 * recursion makes five turns, and each turn appends four segments and then, if depth remains, the
 * whole subtree of its child, so the stream's order follows the recursion. Every step is rounded
 * to double, or a product is fused with its sum on request; only finished coordinates are narrowed
 * to float.
 */
#include "plain_figure.h"

#include "expected.h"

#include <cmath>

namespace {

// A volatile result must be stored as a double before it is used, so no
// compiler can fuse it with the next operation.
double rounded(double value)
{
    const volatile double stored = value;
    return stored;
}
double times(double a, double b) { return rounded(a * b); }
double plus(double a, double b) { return rounded(a + b); }
double minus(double a, double b) { return rounded(a - b); }

class PlainDrawing {
public:
    PlainDrawing(std::vector<Vertex>& stream, bool fused) : stream_(stream), fused_(fused) {}

    // One call appends 5 * 4 * 2 = 40 vertices of its own, so depth 1 gives 40 + 5 * 40 = 240. At
    // depth 0 or below it adds no children.
    void draw(double angle, int depth, double centerX, double centerY, double size)
    {
        const double k = std::cos(expected::angleStep);
        const double reach = times(times(size, 2.0), k);
        const double radius = rounded(size / plus(times(k, 2.0), 1.0));
        const double base = plus(angle, expected::halfTurn);
        for (int f = 0; f < 5; ++f) {
            const int i = (2 * f) + 1;
            // Doubling is exact, so this comes out the same fused or not.
            const double direction = timesPlus(times(f, expected::angleStep), 2.0, angle);
            const double childX = minusTimes(centerX, std::cos(direction), reach);
            const double childY = minusTimes(centerY, std::sin(direction), reach);
            const double start = timesPlus(i, expected::angleStep, base);
            for (int j = 0; j < 4; ++j) {
                vertex(timesPlus(times(j, expected::angleStep), 2.0, start), radius, centerX, centerY);
                // The same expression starts segment j + 1, so shared corners match bit for bit.
                vertex(timesPlus(times(j + 1, expected::angleStep), 2.0, start), radius, centerX, centerY);
            }
            if (depth > 0) {
                draw(start, depth - 1, childX, childY, radius);
            }
        }
    }

private:
    double timesPlus(double a, double b, double c) const { return fused_ ? std::fma(a, b, c) : plus(times(a, b), c); }
    double minusTimes(double c, double a, double b) const
    {
        // Negating a is exact, so the fused form rounds only once.
        return fused_ ? std::fma(-a, b, c) : minus(c, times(a, b));
    }

    void vertex(double angle, double radius, double centerX, double centerY)
    {
        const double x = timesPlus(std::cos(angle), radius, centerX);
        const double y = timesPlus(std::sin(angle), radius, centerY);
        stream_.push_back({static_cast<float>(x), static_cast<float>(y)});
    }

    std::vector<Vertex>& stream_;
    bool fused_;
};

} // namespace

std::vector<Vertex> drawPlainly(const Node& node, bool fused)
{
    std::vector<Vertex> stream;
    PlainDrawing(stream, fused).draw(node.angle, node.depth, node.centerX, node.centerY, node.size);
    return stream;
}
