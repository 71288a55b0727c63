// Real key presses, sent through XTEST to the real program.

#include "fractal_session.h"

#include <X11/keysym.h>

#include <thread>

namespace {

constexpr Milliseconds kExitTimeout{5000};

using Keys = FractalSession;

TEST_F(Keys, OtherThanEscapeLeaveTheProgramRunningAndThePictureUnchanged)
{
    start();
    const Image before = waitForReference(500, 500);
    server().movePointer(window(), 250, 250);
    for (const Key& key : kIgnoredKeys) {
        server().pressKey(key.sym);
        std::this_thread::sleep_for(Milliseconds(100));
        ASSERT_TRUE(program().running()) << "the program ended on " << key.name;
        EXPECT_TRUE(server().capture(window()) == before) << "the picture changed on " << key.name;
    }
    // The same way of pressing keys does reach the program.
    server().pressKey(XK_Escape);
    EXPECT_TRUE(exitedWith(program().waitForExit(kExitTimeout), 0));
}

struct PointerAt {
    int x; // cppcheck-suppress unusedStructMember ; read through GetParam()
    int y; // cppcheck-suppress unusedStructMember
};

class EscapeKey : public FractalSession, public testing::WithParamInterface<PointerAt> {};

TEST_P(EscapeKey, EndsTheProgramWithStatus0WhereverThePointerIs)
{
    start();
    waitForReference(500, 500);
    server().movePointer(window(), GetParam().x, GetParam().y);
    server().pressKey(XK_Escape);
    EXPECT_TRUE(exitedWith(program().waitForExit(kExitTimeout), 0));
}

INSTANTIATE_TEST_SUITE_P(Pointer, EscapeKey, testing::Values(PointerAt{250, 250}, PointerAt{0, 0}, PointerAt{499, 499}),
                         [](const testing::TestParamInfo<PointerAt>& p) {
                             return "At" + std::to_string(p.param.x) + "_" + std::to_string(p.param.y);
                         });

// No close handler is registered: what the toolkit does by default (freeglut
// ends the program with status 0) is what a user gets.
TEST_F(Keys, CloseRequestFromTheWindowManagerEndsTheProgramWithStatus0)
{
    start();
    waitForReference(500, 500);
    server().sendDeleteWindow(window());
    EXPECT_TRUE(exitedWith(program().waitForExit(kExitTimeout), 0));
}

} // namespace
