/*
 * Computes the figure by plain recursion, rounding each product and sum to a double on its own, as
 * a yardstick for streams built another way. One PlainDrawing appends to a single PlainFigure
 * throughout the recursion, so the order of calls fixes the order of the stream. With fused set,
 * the multiply-adds behind directions, child centres and vertices round once instead of twice.
 */
#include "plain_figure.h"

#include "fractal.h"

#include <array>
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
    PlainDrawing(PlainFigure& figure, bool fused) : figure_(figure), fused_(fused) {}

    void draw(double angle, int depth, double centerX, double centerY, double size)
    {
        // Local to this call, so the children's angles cannot mix with this node's while they
        // recurse.
        NodeAngles taken{};
        const double k = std::cos(ANGLE_STEP);
        const double reach = times(times(size, 2.0), k);
        const double radius = rounded(size / plus(times(k, 2.0), 1.0));
        const double base = plus(angle, HALF_TURN);
        // Each pass emits four segments, eight vertices, and then the whole subtree of its child.
        // Depth 0 or below gives 40 vertices; depth 1 gives 40 + 5 * 40 = 240.
        for (int f = 0; f < 5; ++f) {
            const int i = (2 * f) + 1;
            const double direction = timesPlus(times(f, ANGLE_STEP), 2.0, angle);
            const double childX = minusTimes(centerX, cosine(direction, taken), reach);
            const double childY = minusTimes(centerY, std::sin(direction), reach);
            const double start = timesPlus(i, ANGLE_STEP, base);
            for (int j = 0; j < 4; ++j) {
                vertex(timesPlus(times(j, ANGLE_STEP), 2.0, start), radius, centerX, centerY, taken);
                vertex(timesPlus(times(j + 1, ANGLE_STEP), 2.0, start), radius, centerX, centerY, taken);
            }
            if (depth > 0) {
                draw(start, depth - 1, childX, childY, radius);
            }
        }
        // Reached after the children, so the root comes last. Both lists grow together: entry n
        // here owns the nth block of kAnglesPerNode angles.
        figure_.nodeAngles.push_back(angle);
        figure_.angles.insert(figure_.angles.end(), taken.values.begin(), taken.values.end());
    }

private:
    double timesPlus(double a, double b, double c) const { return fused_ ? std::fma(a, b, c) : plus(times(a, b), c); }
    double minusTimes(double c, double a, double b) const
    {
        // Negating a is exact, so this is c - a * b with a single rounding.
        return fused_ ? std::fma(-a, b, c) : minus(c, times(a, b));
    }

    // The angles whose cosine and sine one node takes.
    struct NodeAngles {
        std::array<double, PlainFigure::kAnglesPerNode> values;
        std::size_t count;
    };

    // The cosine of an angle whose sine is taken too: the angle is noted once.
    static double cosine(double angle, NodeAngles& taken)
    {
        // Five passes note 1 + 8 angles each, 45 in all; at() throws if the array is shorter.
        taken.values.at(taken.count++) = angle;
        return std::cos(angle);
    }

    void vertex(double angle, double radius, double centerX, double centerY, NodeAngles& taken)
    {
        const double x = timesPlus(cosine(angle, taken), radius, centerX);
        const double y = timesPlus(std::sin(angle), radius, centerY);
        figure_.stream.push_back({static_cast<float>(x), static_cast<float>(y)});
    }

    PlainFigure& figure_;
    bool fused_;
};

} // namespace

PlainFigure drawPlainly(const Node& node, bool fused)
{
    PlainFigure figure;
    PlainDrawing(figure, fused).draw(node.angle, node.depth, node.centerX, node.centerY, node.size);
    return figure;
}
