#pragma once

#include "fractal_run.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Key {
    KeySym sym;
    const char* name;
};

// Keys other than Escape. Character keys reach the program's handler and are
// ignored; arrow, function, Home and page keys have no handler at all.
extern const Key kIgnoredKeys[24];

// The real program running in a private X server, with its window found.
// Each test starts its own; this fixture turns what FractalRun sees into
// assertions.
class FractalSession : public testing::Test {
protected:
    // Starts the program with `args` in a private X server of its own and
    // finds its window; fails, with what the program said, if no window
    // appears. Use as ASSERT_TRUE(start()). `environment` adds NAME=VALUE
    // settings to the program's.
    [[nodiscard]] testing::AssertionResult start(const std::vector<std::string>& args = {},
                                                 const std::vector<std::string>& environment = {});

    PrivateXServer& server() { return run_->server(); }
    WindowId window() const { return run_->window(); }
    ChildProcess& program() { return run_->program(); }
    void pressKey(KeySym key) { ::pressKey(server(), window(), key); }

    // Waits until the window shows the figure that its current size must
    // show: within OpenGL's allowance of the diamond-exit rasterisation on
    // any renderer, and exactly the committed reference picture on a
    // renderer that has them (tests/fixtures/<driver>-mesa-<version>/). Fails with the figures of the last
    // picture if that does not happen in time.
    testing::AssertionResult showsFigure();

    // Resizes the window and waits until it shows the figure at the new
    // size, the program still running. The program handles events in
    // order, so once the figure shows, whatever was sent before the resize
    // (a key, the pointer) has been handled.
    testing::AssertionResult resizedAndStillDrawing(int width, int height);

    // Whether the window still has its title and its position, and the size
    // given: what the program must never change of it. Under Wine freeglut
    // places the window's frame, not its drawing area, at the position
    // (about 4, 23 pixels further in): there only the title and size are
    // asked.
    testing::AssertionResult windowStays(int width, int height);

    // Waits for the program to end; says how it ended, and what it printed,
    // unless it exited with status 0.
    testing::AssertionResult endsWithStatus0();

    // Whether the program has printed nothing: asked once it has ended, it
    // covers the whole run. Mesa's own log lines are the driver's, shown and
    // not judged. Under Wine, freeglut for Windows notes on every start that
    // it cannot measure the screen: there it is not asked.
    testing::AssertionResult saidNothing();

private:
    const Image* referenceFor(int width, int height); // null where no exact comparison applies

    std::unique_ptr<FractalRun> run_;
    std::map<std::pair<int, int>, std::optional<Image>> references_; // by size; none where none is committed
};
