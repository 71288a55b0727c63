// How the real program ends: real key presses sent through XTEST (Escape
// ends it, no other key does) and a window manager's close request. Every
// test here ends the program.

#include "fractal_session.h"

#include <X11/keysym.h>

#include <cstddef>
#include <iterator>
#include <ostream>

namespace {

// The ignored keys in two halves, each pressed in a program of its own, so
// that the two can run side by side: each key is followed by a redraw.
class Keys : public FractalSession, public testing::WithParamInterface<std::size_t> {};

TEST_P(Keys, OtherThanEscapeLeaveTheProgramRunningAndThePictureUnchanged)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    // After each key the window is resized, to 800x500 and back in turn.
    constexpr std::size_t kHalf = std::size(kIgnoredKeys) / 2;
    int width = expected::window::width;
    for (std::size_t i = GetParam() * kHalf; i < (GetParam() + 1) * kHalf; ++i) {
        const Key& key = kIgnoredKeys[i];
        pressKey(key.sym);
        width = i % 2 == 0 ? 800 : 500;
        ASSERT_TRUE(resizedAndStillDrawing(width, 500)) << "after " << key.name;
    }
    EXPECT_TRUE(windowStays(width, 500)) << "after the keys";
    // The same way of pressing keys does reach the program.
    pressKey(XK_Escape);
    EXPECT_TRUE(endsWithStatus0());
    // All that it printed, from its start to its end, through redisplays,
    // resizes and keys.
    EXPECT_TRUE(saidNothing());
}

INSTANTIATE_TEST_SUITE_P(Ignored, Keys, testing::Values(std::size_t{0}, std::size_t{1}),
                         [](const testing::TestParamInfo<std::size_t>& p) {
                             return p.param == 0 ? std::string("FirstHalf") : std::string("SecondHalf");
                         });
static_assert(std::size(kIgnoredKeys) % 2 == 0, "two halves of the keys");

// Where the pointer is, relative to the window's corner. Outside the window,
// keys reach it once a window manager has given it the keyboard focus.
struct PointerAt {
    int x; // cppcheck-suppress unusedStructMember ; read through GetParam()
    int y; // cppcheck-suppress unusedStructMember
    bool inside() const { return x >= 0 && y >= 0 && x < expected::window::width && y < expected::window::height; }
};

void PrintTo(const PointerAt& p, std::ostream* out) { *out << "pointer at " << p.x << ", " << p.y; }

class EscapeKey : public FractalSession, public testing::WithParamInterface<PointerAt> {};

TEST_P(EscapeKey, EndsTheProgramWithStatus0WhereverThePointerIs)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    movePointer(server(), window(), GetParam().x, GetParam().y);
    if (GetParam().inside()) {
        pressKey(XK_Escape);
    } else {
        giveFocus(server(), window());
        pressFocusedKey(server(), XK_Escape);
    }
    EXPECT_TRUE(endsWithStatus0());
}

INSTANTIATE_TEST_SUITE_P(Pointer, EscapeKey,
                         testing::Values(PointerAt{250, 250}, PointerAt{0, 0}, PointerAt{499, 499}, PointerAt{-60, -60},
                                         PointerAt{650, 300}),
                         [](const testing::TestParamInfo<PointerAt>& p) {
                             const auto coordinate = [](int v) {
                                 return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
                             };
                             return std::string(p.param.inside() ? "At" : "OutsideAt") + coordinate(p.param.x) + "_" +
                                    coordinate(p.param.y);
                         });

using Closing = FractalSession;

// No close handler is registered: what the toolkit does by default (freeglut
// ends the program with status 0) is what a user gets.
TEST_F(Closing, RequestFromTheWindowManagerEndsTheProgramWithStatus0)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    sendDeleteWindow(server(), window());
    EXPECT_TRUE(endsWithStatus0());
}

} // namespace
