// The real program in a private X server: its window and its picture.

#include "fractal_session.h"

namespace {

using Window500 = FractalSession;

TEST_F(Window500, IsTitledFractalAt100By100With500By500Pixels)
{
    start();
    EXPECT_EQ(server().title(window()), "Fractal");
    const WindowGeometry g = server().geometry(window());
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.height, 500);
    EXPECT_EQ(program().output(), "") << "the program prints nothing";
}

TEST_F(Window500, ShowsTheFigureInItsColourOnBlack)
{
    start();
    EXPECT_TRUE(showsFigure());
}

TEST_F(Window500, StretchesTheFigureWhenEnlargedTo800By500)
{
    start();
    ASSERT_TRUE(showsFigure());
    server().resize(window(), 800, 500);
    EXPECT_TRUE(showsFigure());
}

TEST_F(Window500, DrawsTheWholeFigureAgainWhenExposed)
{
    start();
    ASSERT_TRUE(showsFigure());
    server().hideAndShow(window());
    EXPECT_TRUE(showsFigure());
}

// Arguments that are not the toolkit's own change nothing, and the window's
// size and position are set after the toolkit has read its options.
TEST_F(Window500, IgnoresArgumentsAndKeepsItsGeometryOverToolkitOptions)
{
    start({"hello", "--size", "3", "-x", "-geometry", "300x200+10+20"});
    const WindowGeometry g = server().geometry(window());
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.height, 500);
    EXPECT_TRUE(showsFigure());
}

} // namespace
