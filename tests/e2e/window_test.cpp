// The real program in a private X server: its window and its picture.

#include "fractal_session.h"

namespace {

using Window500 = FractalSession;

TEST_F(Window500, IsTitledPlacedAndSizedAsExpected)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(windowStays(expected::window::width, expected::window::height));
}

// Drawn, the window keeps its title, size and position.
TEST_F(Window500, ShowsTheFigureInItsColourOnBlack)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(showsFigure());
    EXPECT_TRUE(windowStays(expected::window::width, expected::window::height));
}

TEST_F(Window500, StretchesTheFigureWhenEnlargedTo800By500)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    resize(server(), window(), 800, 500);
    EXPECT_TRUE(showsFigure());
    EXPECT_TRUE(windowStays(800, 500));
}

TEST_F(Window500, DrawsTheWholeFigureAgainWhenExposed)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());
    hideAndShow(server(), window());
    EXPECT_TRUE(showsFigure());
    EXPECT_TRUE(windowStays(expected::window::width, expected::window::height));
}

// Arguments that are not the toolkit's own change nothing, and the window's
// size and position are set after the toolkit has read its options.
TEST_F(Window500, IgnoresArgumentsAndKeepsItsGeometryOverToolkitOptions)
{
    ASSERT_TRUE(start({"hello", "--size", "3", "-x", "-geometry", "300x200+10+20"}));
    EXPECT_TRUE(windowStays(expected::window::width, expected::window::height));
    EXPECT_TRUE(showsFigure());
}

} // namespace
