// The real program in a private X server: its window and its picture.

#include "fractal_session.h"

#include <cstdio>

namespace {

using Window500 = FractalSession;

// The window's size at its position. On Windows freeglut places the
// window's frame there, so the drawing area lands a little further in
// (about 4, 23 pixels under Wine): there only the size is checked.
void expectPlacedAndSized(const WindowGeometry& g)
{
    if (underWine()) {
        std::printf("under Wine the frame, not the drawing area, is at the window's position: position not checked\n");
    } else {
        EXPECT_EQ(g.x, WINDOW_X);
        EXPECT_EQ(g.y, WINDOW_Y);
    }
    EXPECT_EQ(g.width, WINDOW_WIDTH);
    EXPECT_EQ(g.height, WINDOW_HEIGHT);
}

TEST_F(Window500, IsTitledFractalAt100By100With500By500Pixels)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(server().title(window()), WINDOW_TITLE);
    expectPlacedAndSized(server().geometry(window()));
    if (underWine()) {
        // freeglut for Windows notes on every start under Wine that it
        // cannot measure the screen; the program itself prints nothing.
        std::printf("under Wine freeglut prints a note of its own: output not checked\n");
    } else {
        EXPECT_EQ(program().output(), "") << "the program prints nothing";
    }
}

TEST_F(Window500, ShowsTheFigureInItsColourOnBlack)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(showsFigure());
}

TEST_F(Window500, StretchesTheFigureWhenEnlargedTo800By500)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    server().resize(window(), 800, 500);
    EXPECT_TRUE(showsFigure());
}

TEST_F(Window500, DrawsTheWholeFigureAgainWhenExposed)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    server().hideAndShow(window());
    EXPECT_TRUE(showsFigure());
}

// Arguments that are not the toolkit's own change nothing, and the window's
// size and position are set after the toolkit has read its options.
TEST_F(Window500, IgnoresArgumentsAndKeepsItsGeometryOverToolkitOptions)
{
    ASSERT_TRUE(start({"hello", "--size", "3", "-x", "-geometry", "300x200+10+20"}));
    expectPlacedAndSized(server().geometry(window()));
    EXPECT_TRUE(showsFigure());
}

} // namespace
