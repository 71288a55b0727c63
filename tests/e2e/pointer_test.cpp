// The pointer, as a real mouse moves and clicks it (through XTEST): the
// program registers no handler for its buttons, wheel or motion, so they
// change nothing and end nothing. The test ends the program, with Escape.

#include "fractal_session.h"

#include <X11/keysym.h>

namespace {

struct PointerAction {
    const char* name;
    void (*act)(PrivateXServer& server, WindowId window);
};

constexpr int kCentre = 250;

const PointerAction kActions[] = {
    {"motion across the window",
     [](PrivateXServer& server, WindowId window) {
         for (int i = 0; i <= 10; ++i) {
             movePointer(server, window, i * 49, 490 - (i * 49));
         }
     }},
    {"the left button",
     [](PrivateXServer& server, WindowId window) { clickButton(server, window, 1, kCentre, kCentre); }},
    {"the middle button", [](PrivateXServer& server, WindowId window) { clickButton(server, window, 2, 100, 400); }},
    {"the right button", [](PrivateXServer& server, WindowId window) { clickButton(server, window, 3, 400, 100); }},
    {"the wheel turned up",
     [](PrivateXServer& server, WindowId window) { clickButton(server, window, 4, kCentre, 50); }},
    {"the wheel turned down",
     [](PrivateXServer& server, WindowId window) { clickButton(server, window, 5, 50, kCentre); }},
    {"the wheel turned left", [](PrivateXServer& server, WindowId window) { clickButton(server, window, 6, 0, 0); }},
    {"the wheel turned right",
     [](PrivateXServer& server, WindowId window) { clickButton(server, window, 7, 499, 499); }},
    {"a double click",
     [](PrivateXServer& server, WindowId window) {
         clickButton(server, window, 1, kCentre, kCentre);
         clickButton(server, window, 1, kCentre, kCentre);
     }},
    {"a drag with the left button",
     [](PrivateXServer& server, WindowId window) { drag(server, window, 1, 50, 50, 450, 450); }},
};

using PointerInput = FractalSession;

TEST_F(PointerInput, ButtonsWheelAndMotionLeaveTheProgramRunningAndItsPictureAndWindowUnchanged)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    // After each action the window is resized, to 800x500 and back in turn.
    int width = expected::window::width;
    for (const PointerAction& action : kActions) {
        action.act(server(), window());
        width = width == 500 ? 800 : 500;
        ASSERT_TRUE(resizedAndStillDrawing(width, 500)) << "after " << action.name;
    }
    EXPECT_TRUE(windowStays(width, 500)) << "after the pointer's actions";
    pressKey(XK_Escape);
    EXPECT_TRUE(endsWithStatus0());
    EXPECT_TRUE(saidNothing());
}

} // namespace
