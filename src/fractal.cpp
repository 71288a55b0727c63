#include "fractal.h"

#include <GL/gl.h>

#include <cmath>
#include <optional>

namespace {

// The cosine and sine of an angle: the direction of a corner or of a child.
struct Turn {
    double cosine;
    double sine;
};

Turn turn(double angle) { return {std::cos(angle), std::sin(angle)}; }

// Everything about a node that depends on its angle alone.
struct AngleEntry {
    double angle;          // the angle it is for
    Turn corners[5][5];    // corner j of pass f, at ((j * ANGLE_STEP) * 2.0) + childAngles[f]
    Turn directions[5];    // child f lies opposite ((f * ANGLE_STEP) * 2.0) + angle
    double childAngles[5]; // start(f) = (i * ANGLE_STEP) + (angle + HALF_TURN), i = 2f + 1
};

AngleEntry entryFor(double angle)
{
    AngleEntry entry{};
    entry.angle = angle;
    const double base = angle + HALF_TURN;
    for (int f = 0; f < 5; ++f) {
        const int i = (2 * f) + 1;
        const double start = (i * ANGLE_STEP) + base;
        entry.childAngles[f] = start;
        entry.directions[f] = turn(((f * ANGLE_STEP) * 2.0) + angle);
        for (int j = 0; j < 5; ++j) {
            entry.corners[f][j] = turn(((j * ANGLE_STEP) * 2.0) + start);
        }
    }
    return entry;
}

// The entries of the angles met so far in one redisplay. cos and sin are
// pure, so a node whose angle has exactly the bits of one met before reuses
// its entry instead of evaluating 30 cosines and sines again.
class AngleMemo {
public:
    // The entry for `angle`: from the table, or made in `spare` when the
    // angle's slot holds another angle. A filled slot is never overwritten,
    // because an ancestor of the node may still be reading it.
    const AngleEntry& lookup(double angle, std::optional<AngleEntry>& spare)
    {
        const auto index = static_cast<unsigned long long>(std::llround(angle / (2.0 * ANGLE_STEP))) % kSlots;
        AngleEntry& slot = slots_[index];
        if (!filled_[index]) {
            filled_[index] = true;
            slot = entryFor(angle);
            return slot;
        }
        if (slot.angle == angle) {
            return slot;
        }
        return spare.emplace(entryFor(angle));
    }

private:
    // A child's angle exceeds its parent's by 6, 8, 10, 12 or 14 ANGLE_STEPs,
    // so node angles sit near whole multiples of two steps, the slot's index.
    // The table's hit rate rests on a property of the root's figure: every
    // path to the same multiple gives the same bits, so it has only 48
    // distinct angles, at multiples 0 to 49, and 64 slots hold them all, one
    // to a slot (34 KB on the stack): cos and sin are evaluated for 48
    // angles per redisplay. Other nodes (huge angles, whose paths round
    // differently; ten or more generations) may meet a filled slot and pay
    // for their entries in their own frames.
    static constexpr unsigned long long kSlots = 64;
    AngleEntry slots_[kSlots]{}; // filled as angles are met
    bool filled_[kSlots]{};
};

// Emits the point at `corner` on the circle of `radius` around the centre.
// The coordinates stay double until the OpenGL call.
void emitVertex(const Turn& corner, double radius, double centerX, double centerY)
{
    const double x = (corner.cosine * radius) + centerX;
    const double y = (corner.sine * radius) + centerY;
    glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y));
}

// Draws one node and its subtree. Pass f draws four of the pentagon's five
// edges, starting one corner further round each time, then descends into
// child f. The edge left out faces that child and is drawn by the other
// four passes.
void drawNode(double angle, int depth, double centerX, double centerY, double size, AngleMemo& memo)
{
    const double k = std::cos(ANGLE_STEP);
    const double reach = (size * 2.0) * k;          // centre to each child's centre
    const double radius = size / ((k * 2.0) + 1.0); // pentagon circumradius, the children's size
    std::optional<AngleEntry> spare;
    const AngleEntry& entry = memo.lookup(angle, spare);

    for (int f = 0; f < 5; ++f) {
        const Turn(&corners)[5] = entry.corners[f];
        for (int j = 0; j < 4; ++j) {
            emitVertex(corners[j], radius, centerX, centerY);
            emitVertex(corners[j + 1], radius, centerX, centerY);
        }
        if (depth > 0) {
            const double childX = centerX - (entry.directions[f].cosine * reach);
            const double childY = centerY - (entry.directions[f].sine * reach);
            drawNode(entry.childAngles[f], depth - 1, childX, childY, radius, memo);
        }
    }
}

} // namespace

void drawFractal(double angle, int depth, double centerX, double centerY, double size)
{
    AngleMemo memo; // for this redisplay only
    drawNode(angle, depth, centerX, centerY, size, memo);
}
