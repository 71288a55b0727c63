// The key handler, called directly as the toolkit would call it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

void keyboard(unsigned char key, int x, int y); // src/main.cpp

namespace {

// Runs in a child process, which ends with a status of its own only once
// every character but Escape has been handled: a handler that ended the
// process on any of them, with any status, fails the test.
TEST(KeyboardDeathTest, IgnoresEveryCharacterButEscape)
{
    constexpr int kAllReturned = 42;
    EXPECT_EXIT(
        {
            for (int key = 0; key < 256; ++key) {
                if (key != 27) {
                    keyboard(static_cast<unsigned char>(key), 250, 250);
                }
            }
            std::_Exit(kAllReturned);
        },
        testing::ExitedWithCode(kAllReturned), "");
}

void reportExitHandlers() { std::fputs("exit handlers ran\n", stderr); }

TEST(KeyboardDeathTest, EndsTheProcessWithStatus0OnEscapeThroughTheStandardExit)
{
    for (const auto& [x, y] : {std::pair{250, 250}, std::pair{0, 0}, std::pair{-40, 900}}) {
        EXPECT_EXIT(
            {
                std::atexit(reportExitHandlers);
                keyboard(27, x, y);
            },
            testing::ExitedWithCode(0), "exit handlers ran")
            << "pointer at " << x << ", " << y;
    }
}

} // namespace
