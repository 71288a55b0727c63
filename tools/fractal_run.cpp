/*
 * Builds the command line from the environment, starts the program in its own X server and turns
 * each wait into a result that a caller can report. The constructor does the starting and the
 * search for the window; waitForFigure() and pressEscape() then work on the window it found, so
 * window() must not be 0 before they are used. Running out of time is reported in the returned
 * values.
 */
#include "fractal_run.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <utility>

std::vector<std::string> fractalCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> command;
    // FRACTAL_LAUNCHER, words split at spaces, lets the same checks start the
    // program through another program (Wine).
    if (const char* launcher = std::getenv("FRACTAL_LAUNCHER")) {
        // Splitting with >> skips runs of spaces, so an empty launcher adds no word and acts like
        // an unset one.
        std::istringstream words(launcher);
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
    }
    // FRACTAL_BINARY lets the same checks drive an installed or packaged copy.
    const char* chosen = std::getenv("FRACTAL_BINARY");
    command.emplace_back(chosen != nullptr ? chosen : FRACTAL_PATH);
    // The order is launcher words, program, arguments: with the launcher "wine" and one argument
    // "-x", the result is wine, the program's path, -x.
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

bool underWine()
{
    const char* launcher = std::getenv("FRACTAL_LAUNCHER");
    // Looks for "wine" anywhere in the value, so a full path or a name such as wine64 counts too.
    return launcher != nullptr && std::string(launcher).find("wine") != std::string::npos;
}

bool runsNatively()
{
    const char* launcher = std::getenv("FRACTAL_LAUNCHER");
    return launcher == nullptr || *launcher == '\0';
}

std::string describeEnd(const std::optional<int>& status)
{
    if (!status) {
        return "still running after " + std::to_string(kExitTimeout.count()) + " ms";
    }
    // A signal must be ruled out first, as WEXITSTATUS means something only for a normal exit.
    if (WIFSIGNALED(*status)) {
        return "ended by signal " + std::to_string(WTERMSIG(*status));
    }
    return "exited with status " + std::to_string(WEXITSTATUS(*status));
}

FractalRun::FractalRun(const std::vector<std::string>& args, ScreenSize screen,
                       const std::vector<std::string>& environment)
    : server_(screen), program_(fractalCommand(args), server_.name(), environment)
{
    // Passing endedFd() lets the search stop as soon as the program ends, without sitting out
    // kWindowTimeout.
    const PrivateXServer::FoundWindow found =
        server_.findWindow(expected::window::title, kWindowTimeout, program_.endedFd());
    window_ = found.window;
    if (window_ != 0) {
        return;
    }
    noWindow_ = found.stopped ? "the program ended before its window appeared: it " +
                                    describeEnd(program_.waitForExit(Milliseconds(0)))
                              : std::string("no window titled ") + expected::window::title + " appeared within " +
                                    std::to_string(kWindowTimeout.count() / 1000) + " s";
}

FigureWait FractalRun::waitForFigure(const std::function<bool(const Image&)>& exact)
{
    // The size is read once, so the figure expected is the one for the window as it is now; a
    // resize must come before this call.
    const WindowGeometry g = server_.geometry(window_);
    const ExpectedPicture& expected = expectedFigure(g.width, g.height);
    const auto accepts = [&](const Image& picture) {
        // `exact` runs only on pictures that already fit the allowance, and an empty function
        // counts as acceptance.
        return fitToRaster(picture, expected).withinAllowance() && (!exact || exact(picture));
    };
    const auto started = std::chrono::steady_clock::now();
    PictureWait pictureWait = waitForPicture(server_, window_, accepts, kPictureTimeout, kRedrawTimeout,
                                             [this] { return cpuTicks(program_.pid()); });
    FigureWait wait;
    wait.picture = std::move(pictureWait.picture);
    wait.end = pictureWait.end;
    // Fitted again here, since `accepts` passes on only a yes or no; this also gives a caller the
    // fit of a picture that was refused.
    wait.fit = fitToRaster(wait.picture, expected);
    wait.shown = wait.end == PictureEnd::Accepted;
    wait.waited = std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - started);
    return wait;
}

std::optional<int> FractalRun::waitForExit() { return program_.waitForExit(kExitTimeout); }

std::optional<int> FractalRun::pressEscape()
{
    pressKey(server_, window_, XK_Escape);
    return waitForExit();
}
