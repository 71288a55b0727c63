// Real key presses, sent through XTEST to the real program.

#include "fractal_session.h"

#include <X11/keysym.h>

#include <thread>

namespace {

constexpr Milliseconds kExitTimeout{5000};

using Keys = FractalSession;

TEST_F(Keys, OtherThanEscapeLeaveTheProgramRunningAndThePictureUnchanged)
{
    struct Key {
        KeySym sym;
        const char* name;
    };
    // Character keys reach the handler and are ignored; arrow, function,
    // Home and page keys have no handler at all.
    const Key keys[] = {
        {XK_a, "a"},         {XK_q, "q"},       {XK_Z, "Z"},          {XK_1, "1"},
        {XK_0, "0"},         {XK_Return, "Enter"}, {XK_space, "Space"}, {XK_Tab, "Tab"},
        {XK_BackSpace, "Backspace"}, {XK_Delete, "Delete"}, {XK_minus, "-"}, {XK_KP_Enter, "keypad Enter"},
        {XK_Left, "Left"},   {XK_Right, "Right"}, {XK_Up, "Up"},       {XK_Down, "Down"},
        {XK_F1, "F1"},       {XK_F10, "F10"},   {XK_F12, "F12"},      {XK_Home, "Home"},
        {XK_End, "End"},     {XK_Prior, "Page Up"}, {XK_Next, "Page Down"}, {XK_Insert, "Insert"},
    };
    start();
    const Image before = waitForReference(500, 500);
    server().movePointer(window(), 250, 250);
    for (const Key& key : keys) {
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
    int x;
    int y;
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
