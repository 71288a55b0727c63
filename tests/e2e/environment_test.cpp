// Environments the program cannot work in end it quickly and cleanly, with
// the toolkit's own message: a non-zero exit status, never a hang, a signal
// or a core dump. The program itself prints nothing.

#include "fractal_session.h"

#include <sys/wait.h>

#include <memory>
#include <ostream>

namespace {

struct BadEnvironment {
    const char* name;
    bool display;                  // run with the private X server as DISPLAY
    std::vector<std::string> args; // toolkit options
    const char* message;           // what freeglut says
};

void PrintTo(const BadEnvironment& e, std::ostream* out) { *out << e.name; }

class Environment : public testing::TestWithParam<BadEnvironment> {};

TEST_P(Environment, EndsTheProgramWithTheToolkitsMessage)
{
    const BadEnvironment& e = GetParam();
    std::unique_ptr<PrivateXServer> server;
    if (e.display) {
        server = std::make_unique<PrivateXServer>();
    }
    ChildProcess program(fractalCommand(e.args), server ? server->name() : "");
    const std::optional<int> ended = program.waitForExit(kExitTimeout);
    ASSERT_TRUE(ended.has_value()) << describeEnd(ended);
    const int status = ended.value_or(0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_THAT(program.output(), testing::HasSubstr(std::string("freeglut")));
    EXPECT_THAT(program.output(), testing::HasSubstr(e.message));
}

INSTANTIATE_TEST_SUITE_P(
    Bad, Environment,
    testing::Values(BadEnvironment{"NoDisplay", false, {}, "failed to open display ''"},
                    BadEnvironment{"MissingDisplay", false, {"-display", ":4242"}, "failed to open display ':4242'"},
                    BadEnvironment{"GeometryWithoutValue", true, {"-geometry"}, "-geometry parameter must be followed"},
                    // The private X server refuses indirect rendering, as X servers do by default.
                    BadEnvironment{"IndirectRefused", true, {"-indirect"}, "Unable to create OpenGL"},
                    BadEnvironment{"DisplayWithoutValue", true, {"-display"}, "-display parameter must be followed"}),
    [](const testing::TestParamInfo<BadEnvironment>& p) { return std::string(p.param.name); });

} // namespace
