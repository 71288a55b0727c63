// The waits themselves: they end on what the X server and the kernel report,
// so that a test that will fail fails in seconds, not at its limit.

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
// the wait gives up when nothing more is drawn within the redraw limit.
TEST(Waits, GiveUpSoonAfterAWholeRedrawIsNotThePicture)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    run.server().resize(run.window(), 800, 500);
    const auto start = Clock::now();
    const Image last = run.server().waitForPicture(run.window(), refuseAll, kPictureTimeout, Milliseconds(1000));
    EXPECT_EQ(last.width, 800) << "the window's last picture";
    EXPECT_LT(since(start), kPictureTimeout.count() / 2) << "the wait went on long after the whole window was redrawn";
}

// A program that ends (here killed) ends the wait for its picture at once:
// its window goes.
TEST(Waits, EndAtOnceWhenTheProgramEnds)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    ASSERT_EQ(kill(run.program().pid(), SIGKILL), 0);
    const auto start = Clock::now();
    const Image last = run.server().waitForPicture(run.window(), refuseAll, kPictureTimeout, kPictureTimeout);
    EXPECT_EQ(last.width, 0) << "the window's last picture";
    EXPECT_LT(since(start), kPictureTimeout.count() / 2) << "the wait went on after the program had ended";
}

// The wait for another process to end: not before it ends, at once after;
// and never on a pid that names no one process.
TEST(Waits, ForAProcessEndWhenItEnds)
{
    ChildProcess sleeper({"sleep", "60"}, "");
    EXPECT_FALSE(endsWithin(sleeper.pid(), Milliseconds(200))) << "a running process counted as ended";
    ASSERT_EQ(kill(sleeper.pid(), SIGKILL), 0);
    const auto start = Clock::now();
    EXPECT_TRUE(endsWithin(sleeper.pid(), kExitTimeout));
    EXPECT_LT(since(start), kExitTimeout.count() / 2) << "the wait went on after the process had ended";
    EXPECT_THROW(endsWithin(0, Milliseconds(1)), std::invalid_argument);
    EXPECT_THROW(endsWithin(-1, Milliseconds(1)), std::invalid_argument);
}

} // namespace
