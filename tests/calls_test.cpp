// What the program calls of OpenGL and the toolkit, as it makes the calls:
// src/main.cpp linked against stand-ins for both (tools/call_recorder.cpp),
// which define those calls and no other. A call to anything else of either,
// anywhere in the program (another handler registered, another buffer
// swapped or waited for, the window's title set again), does not link.

#include "call_recorder.h"
#include "expected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

int fractalMain(int argc, char** argv); // src/main.cpp's main

namespace {

// The calls' signatures, in order.
template <std::size_t N> std::vector<std::string> signaturesOf(const std::array<const char*, N>& names)
{
    return {names.begin(), names.end()};
}
std::vector<std::string> signaturesOf(const std::vector<Call>& calls)
{
    std::vector<std::string> out(calls.size());
    std::transform(calls.begin(), calls.end(), out.begin(), [](const Call& call) { return call.signature; });
    return out;
}

// The first call of that signature, or a failure.
const Call& first(const std::vector<Call>& calls, const std::string& signature)
{
    const auto found = std::find_if(calls.begin(), calls.end(),
                                    [&signature](const Call& call) { return call.signature == signature; });
    if (found != calls.end()) {
        return *found;
    }
    static const Call none{};
    ADD_FAILURE() << "no call of " << signature;
    return none;
}

template <typename Numbers> std::vector<double> asDoubles(const Numbers& numbers)
{
    return {numbers.begin(), numbers.end()};
}

// The program's start, up to its main loop, with the toolkit's option
// that a user might give and an argument of no one's.
class ProgramCalls : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static std::string words[] = {"fractal", "-display", ":99", "hello"};
        static char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
        returned = fractalMain(4, argv);
        setup = takeCalls();
        arguments = argv;
    }

    static int returned;
    static std::vector<Call> setup;
    static char** arguments;
};
int ProgramCalls::returned = -1;
std::vector<Call> ProgramCalls::setup;
char** ProgramCalls::arguments = nullptr;

TEST_F(ProgramCalls, TheStartSetsUpTheWindowAndItsStateRegistersTwoHandlersAndEntersTheMainLoop)
{
    ASSERT_EQ(signaturesOf(setup), signaturesOf(expected::setupCalls));
    for (const Call& call : setup) {
        EXPECT_EQ(call.times, 1U) << call.signature;
    }
    // The whole command line goes to the toolkit, by the count's address.
    EXPECT_EQ(first(setup, "glutInit").numbers, std::vector<double>{4});
    EXPECT_EQ(initArguments(), arguments);
    EXPECT_NE(initArgumentCount(), nullptr);
    EXPECT_EQ(first(setup, "glutInitDisplayMode").numbers, std::vector<double>{expected::window::displayMode});
    EXPECT_EQ(first(setup, "glutInitWindowSize").numbers,
              (std::vector<double>{expected::window::width, expected::window::height}));
    EXPECT_EQ(first(setup, "glutInitWindowPosition").numbers,
              (std::vector<double>{expected::window::x, expected::window::y}));
    EXPECT_EQ(first(setup, "glutCreateWindow").text, expected::window::title);
    EXPECT_EQ(first(setup, "glClearColor").numbers, asDoubles(expected::clearColour));
    namespace world = expected::worldSquare;
    EXPECT_EQ(first(setup, "glOrtho").numbers,
              (std::vector<double>{world::left, world::right, world::bottom, world::top, expected::depthRange[0],
                                   expected::depthRange[1]}));
    EXPECT_NE(registeredDisplay(), nullptr);
    EXPECT_NE(registeredKeyboard(), nullptr);
    EXPECT_EQ(returned, 0) << "the status where a toolkit's main loop returns";
}

// Each redisplay draws the whole stream in one batch between clearing and
// flushing, twice alike.
TEST_F(ProgramCalls, EachRedisplayClearsTheColourBufferDrawsOneBatchOfLinesInTheFigureColourAndFlushes)
{
    ASSERT_NE(registeredDisplay(), nullptr);
    for (int redisplay = 0; redisplay < 2; ++redisplay) {
        registeredDisplay()();
        const std::vector<Call> calls = takeCalls();
        ASSERT_EQ(signaturesOf(calls), signaturesOf(expected::redisplayCalls)) << "redisplay " << redisplay;
        for (const Call& call : calls) {
            const std::size_t times = call.signature == "glVertex2f" ? expected::stream::vertices : 1;
            EXPECT_EQ(call.times, times) << call.signature << ", redisplay " << redisplay;
        }
        // In single precision, as glColor3f takes them: the recorded float,
        // held exactly in a double, against the expected one rounded so.
        const std::vector<double> colour = first(calls, "glColor3f").numbers;
        ASSERT_EQ(colour.size(), expected::figureColour.size());
        for (std::size_t i = 0; i < colour.size(); ++i) {
            EXPECT_EQ(static_cast<float>(colour[i]), static_cast<float>(expected::figureColour[i]))
                << "component " << i;
        }
    }
}

TEST_F(ProgramCalls, KeysOtherThanEscapeCallNothing)
{
    ASSERT_NE(registeredKeyboard(), nullptr);
    for (int key = 0; key < 256; ++key) {
        if (key != 27) {
            registeredKeyboard()(static_cast<unsigned char>(key), 10, 10);
        }
    }
    EXPECT_EQ(signaturesOf(takeCalls()), std::vector<std::string>{});
}

} // namespace
