// The command line goes whole to the toolkit (glutInit), which takes its own
// options from it: asked for a display that does not exist, the program ends
// quickly with the toolkit's message and a non-zero status, never a hang or
// a signal. The program itself prints nothing. And a program that ends
// before its window appears is not waited for.

#include "fractal_session.h"

#include <gmock/gmock.h>

#include <sys/wait.h>

namespace {

TEST(CommandLine, ReachesTheToolkitWhichHonoursItsDisplayOption)
{
    // No DISPLAY at all: only the option can name one.
    ChildProcess program(fractalCommand({"-display", ":4242"}), "");
    const std::optional<int> ended = program.waitForExit(kExitTimeout);
    ASSERT_TRUE(ended.has_value()) << describeEnd(ended);
    const int status = ended.value_or(0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_THAT(program.output(), testing::HasSubstr("freeglut"));
    EXPECT_THAT(program.output(), testing::HasSubstr("failed to open display ':4242'"));
}

// Waiting for the window ends once the program has ended (here at once,
// with the toolkit's complaint that an option lacks its value), not at its
// limit: the wait says which ended it.
TEST(Start, StopsWaitingForTheWindowOnceTheProgramHasEnded)
{
    const FractalRun run({"-display"});
    EXPECT_EQ(run.window(), 0U);
    EXPECT_THAT(run.noWindow(), testing::HasSubstr("the program ended before its window appeared"));
}

} // namespace
