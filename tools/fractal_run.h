#pragma once

// The fractal program run in a private X server: started, its window found,
// its figure waited for, and its end. The screenshot tool and the end-to-end
// tests both run the program this way, with the same waits.

#include "picture_wait.h"
#include "raster.h"
#include "x_actions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// How long to wait for each stage, at most: each wait ends as soon as its
// stage is reached. A redisplay takes a fraction of a second, but seconds
// under emulation (qemu), and a loaded machine may keep the program from
// running for a while; the program handles Escape only after the events
// queued before it, redisplays included.
inline constexpr Milliseconds kWindowTimeout{20000};  // the window appears
inline constexpr Milliseconds kPictureTimeout{60000}; // it shows the figure
inline constexpr Milliseconds kExitTimeout{30000};    // the program ends
// Once a whole redraw of the window is not the figure, how long another may
// take to come (a redraw takes seconds under emulation) before the wait
// gives up: a wrong figure fails in seconds, not at kPictureTimeout.
inline constexpr Milliseconds kRedrawTimeout{10000};

// The command that runs the program under test with these arguments:
// $FRACTAL_BINARY if set, else the one built here, started through
// $FRACTAL_LAUNCHER if that is set (such as "wine" for a Windows build).
std::vector<std::string> fractalCommand(const std::vector<std::string>& args = {});

// Whether the program runs under Wine, whose windows differ in ways that
// checks must allow for (the frame's placement, a note it prints).
bool underWine();

// Whether the program runs as a process of its own, started through no
// launcher (an emulator, Wine): what is loaded into that process is its.
bool runsNatively();

// How a wait status says the program ended, or "still running after ...".
std::string describeEnd(const std::optional<int>& status);

// The last picture of a wait for the figure, and how it fits OpenGL's
// allowance for the figure at the window's size.
struct FigureWait {
    Image picture; // empty (width 0) if the window went away
    RasterFit fit;
    bool shown = false;    // within the allowance, and accepted by the caller's own check
    PictureEnd end{};      // why the wait ended
    Milliseconds waited{}; // until it was shown, or the wait gave up
};

class FractalRun {
public:
    // Starts a private X server with a screen of the given size and the
    // program in it with `args`, and waits for a window with the expected
    // title. Throws if the X server cannot start; window() is 0 if no
    // window appeared in time or the program ended first (as one that
    // cannot be found or run does), and noWindow() says which.
    // `environment` adds NAME=VALUE settings to the program's.
    explicit FractalRun(const std::vector<std::string>& args = {}, ScreenSize screen = PrivateXServer::kScreen,
                        const std::vector<std::string>& environment = {});

    PrivateXServer& server() { return server_; }
    WindowId window() const { return window_; }
    ChildProcess& program() { return program_; }
    const std::string& noWindow() const { return noWindow_; } // why window() is 0; empty if it is not

    // Waits until the window shows the whole figure for its current size
    // (within OpenGL's allowance of the diamond-exit rule) and `exact`, if
    // given, accepts the picture too.
    FigureWait waitForFigure(const std::function<bool(const Image&)>& exact = {});

    // Waits for the program to end: its wait status, or nothing if it still
    // runs after kExitTimeout.
    std::optional<int> waitForExit();

    // Presses Escape in the window and waits for the program to end.
    std::optional<int> pressEscape();

private:
    PrivateXServer server_; // started first, stopped last
    ChildProcess program_;
    WindowId window_ = 0;
    std::string noWindow_;
};
