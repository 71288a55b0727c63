// The waits themselves: they end on what the X server and the kernel report,
// so that a test that will fail fails in seconds, not at its limit. The
// waits for a window and its picture say why they ended, and are held to
// that, never to a time: how long the program takes to draw is the
// driver's and the machine's.

#include "fractal_session.h"

#include <csignal>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

const auto refuseAll = [](const Image& /*picture*/) { return false; };

// Milliseconds since `start`.
long long since(Clock::time_point start)
{
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start).count();
}

// Once the program has redrawn the whole window and the picture is refused,
// the wait gives up when nothing more is drawn within the redraw limit,
// long before its own.
TEST(Waits, GiveUpOnceAWholeRedrawIsNotThePicture)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    resize(run.server(), run.window(), 800, 500);
    const PictureWait last = waitForPicture(run.server(), run.window(), refuseAll, kPictureTimeout, Milliseconds(1000));
    EXPECT_EQ(last.picture.width, 800) << "the window's last picture";
    EXPECT_EQ(last.end, PictureEnd::RedrawRefused) << describe(last.end);
}

// A program that ends (here killed) ends the wait for its picture: its
// window goes, and nothing else could end the wait before its limit.
TEST(Waits, EndWhenTheProgramEnds)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    ASSERT_EQ(kill(run.program().pid(), SIGKILL), 0);
    const PictureWait last = waitForPicture(run.server(), run.window(), refuseAll, kPictureTimeout, kPictureTimeout);
    EXPECT_EQ(last.picture.width, 0) << "the window's last picture";
    EXPECT_EQ(last.end, PictureEnd::WindowGone) << describe(last.end);
}

// The wait for another process to end: not before it ends, at once after;
// and never on a pid that names no one process.
TEST(Waits, ForAProcessEndWhenItEnds)
{
    ChildProcess sleeper({"sleep", "60"}, "");
    EXPECT_FALSE(endsWithin(sleeper.pid(), Milliseconds(200))) << "a running process counted as ended";
    ASSERT_EQ(kill(sleeper.pid(), SIGKILL), 0);
    // A limit that no machine takes to see a killed process end: a wait
    // that ended only at its limit would show.
    constexpr Milliseconds kUnreachable{600000};
    const auto start = Clock::now();
    EXPECT_TRUE(endsWithin(sleeper.pid(), kUnreachable));
    EXPECT_LT(since(start), kUnreachable.count()) << "the wait went on to its limit after the process had ended";
    EXPECT_THROW(endsWithin(0, Milliseconds(1)), std::invalid_argument);
    EXPECT_THROW(endsWithin(-1, Milliseconds(1)), std::invalid_argument);
}

} // namespace
