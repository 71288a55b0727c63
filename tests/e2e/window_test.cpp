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
        EXPECT_EQ(g.x, expected::window::x);
        EXPECT_EQ(g.y, expected::window::y);
    }
    EXPECT_EQ(g.width, expected::window::width);
    EXPECT_EQ(g.height, expected::window::height);
}

TEST_F(Window500, IsTitledPlacedAndSizedAsExpected)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(server().title(window()), expected::window::title);
    expectPlacedAndSized(server().geometry(window()));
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
    resize(server(), window(), 800, 500);
    EXPECT_TRUE(showsFigure());
}

TEST_F(Window500, DrawsTheWholeFigureAgainWhenExposed)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    hideAndShow(server(), window());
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
