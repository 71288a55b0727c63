// The waits themselves: they end on what the X server and the kernel report,
// so that a test that will fail fails in seconds, not at its limit. The
// waits for a window and its picture say why they ended, and are held to
// that, never to a time: how long the program takes to draw is the
// driver's and the machine's.

#include "fractal_session.h"

#include <csignal>
#include <functional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

const auto refuseAll = [](const Image& /*picture*/) { return false; };

// Milliseconds since `start`.
long long since(Clock::time_point start)
{
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start).count();
}

// The program's processor time, which the wait reads to tell whether it is
// still at work.
std::function<long()> workOf(FractalRun& run)
{
    return [&run] { return cpuTicks(run.program().pid()); };
}

// Once the program has redrawn the whole window and the picture is refused,
// the wait gives up when nothing more is drawn within the redraw limit and
// the program is idle, long before its own limit.
TEST(Waits, GiveUpOnceAWholeRedrawIsNotThePicture)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    resize(run.server(), run.window(), 800, 500);
    const PictureWait last =
        waitForPicture(run.server(), run.window(), refuseAll, kPictureTimeout, Milliseconds(1000), workOf(run));
    EXPECT_EQ(last.picture.width, 800) << "the window's last picture";
    EXPECT_EQ(last.end, PictureEnd::RedrawRefused) << describe(last.end);
}

// A program still at work after a refused whole redraw may yet draw the
// picture (a slow driver that shows a redraw only once it is whole, on a
// busy machine): the wait goes on, to its own limit if need be. Here the
// program's work is made to grow for as long as the wait asks.
TEST(Waits, GoOnWhileTheProgramIsStillAtWork)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    resize(run.server(), run.window(), 800, 500);
    long work = 0;
    const PictureWait last = waitForPicture(run.server(), run.window(), refuseAll, Milliseconds(3000),
                                            Milliseconds(500), [&work] { return ++work; });
    EXPECT_EQ(last.end, PictureEnd::TimedOut) << describe(last.end);
}

// A program that ends (here killed) ends the wait for its picture: its
// window goes, and nothing else could end the wait before its limit.
TEST(Waits, EndWhenTheProgramEnds)
{
    FractalRun run;
    ASSERT_NE(run.window(), 0U) << run.noWindow();
    ASSERT_TRUE(run.waitForFigure().shown);
    ASSERT_EQ(kill(run.program().pid(), SIGKILL), 0);
    const PictureWait last =
        waitForPicture(run.server(), run.window(), refuseAll, kPictureTimeout, kPictureTimeout, workOf(run));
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

// What tells the wait that a program is still at work: the processor time
// that a process has used, read from the kernel, grows with its work, also
// once it has ended and until its parent takes its status, and is none once
// it is gone.
TEST(Processes, CountTheProcessorTimeThatEachUses)
{
    ChildProcess idle({"sleep", "60"}, "");
    ChildProcess busy({"bash", "-c", "for ((i = 0; i < 300000; i++)); do :; done"}, "");
    ASSERT_TRUE(endsWithin(busy.pid(), Milliseconds(120000))) << "300,000 turns of a loop took over 2 minutes";
    const long worked = cpuTicks(busy.pid());
    const long slept = cpuTicks(idle.pid());
    // In clock ticks, a hundredth of a second each on Linux: the loop takes
    // tenths of a second of the processor, sleeping next to none.
    EXPECT_GE(worked, 5) << "the loop's processor time";
    EXPECT_GE(slept, 0) << "a sleeping process has no processor time to read";
    EXPECT_LE(slept, 2) << "a sleeping process's processor time";
    EXPECT_TRUE(busy.waitForExit(Milliseconds(0)).has_value());
    EXPECT_EQ(cpuTicks(busy.pid()), -1) << "the processor time of a process that is gone";
}

} // namespace
