/*
 * Starts the program in a private X server for a test and judges its window, its output and its
 * end. start() must come first, because the checks reach the program and its window through the
 * run that it stores. Each check returns an assertion result whose failure text carries what was
 * observed. The picture check reads the window's size, looks up a reference picture for that size
 * and this renderer, and waits for the figure with or without an exact comparison.
 */
#include "fractal_session.h"

#include "raster.h"
#include "reference_pictures.h"
#include "renderer.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// The renderer that draws the program's pictures, or empty if no reference
// pictures were made with it: this machine's, asked once per process (every
// test's server runs on the same drivers), unless FRACTAL_RENDERER names
// the one that the program draws with (in a root of another release, its
// own Mesa).
const std::string& referenceRenderer()
{
    // The 500x500 picture stands for the renderer's whole set. Other sizes are looked up one by
    // one in referenceFor and may still be missing.
    static const std::string renderer = [] {
        const char* named = std::getenv("FRACTAL_RENDERER");
        std::string identity = named != nullptr ? named : rendererIdentity();
        if (!referencePicture(identity, "fractal-500x500.png")) {
            std::printf("no reference pictures for the renderer '%s': checking the allowance only\n", identity.c_str());
            return std::string();
        }
        return identity;
    }();
    return renderer;
}

// The lines of a program's output that Mesa's own log wrote (each starts
// "MESA: "), which are the driver's: zink writes one when a resize kills
// its swapchain. With `mesas` false, the other lines: the program's own.
std::string linesOf(const std::string& output, bool mesas)
{
    std::string lines;
    std::size_t start = 0;
    while (start < output.size()) {
        // A last line without a newline makes find return npos, which min turns into the output's
        // size. For "MESA: x\nhi" (10 characters) the first line ends at 7 and the next starts at
        // 8; there end is 10, the line is "hi", and start becomes 11, which ends the loop.
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string line = output.substr(start, end + 1 - start);
        // rfind from position 0 can match only at the line's start. Comparing the result with
        // mesas puts every line in exactly one of the two selections.
        if ((line.rfind("MESA: ", 0) == 0) == mesas) {
            lines += line;
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

// Escape is absent because it ends the program. The fixed size needs care when editing: an extra
// entry does not compile, but a removed one leaves a zeroed entry at the end.
const Key kIgnoredKeys[24] = {
    {XK_a, "a"},
    {XK_q, "q"},
    {XK_Z, "Z"},
    {XK_1, "1"},
    {XK_0, "0"},
    {XK_Return, "Enter"},
    {XK_space, "Space"},
    {XK_Tab, "Tab"},
    {XK_BackSpace, "Backspace"},
    {XK_Delete, "Delete"},
    {XK_minus, "-"},
    {XK_KP_Enter, "keypad Enter"},
    {XK_Left, "Left"},
    {XK_Right, "Right"},
    {XK_Up, "Up"},
    {XK_Down, "Down"},
    {XK_F1, "F1"},
    {XK_F10, "F10"},
    {XK_F12, "F12"},
    {XK_Home, "Home"},
    {XK_End, "End"},
    {XK_Prior, "Page Up"},
    {XK_Next, "Page Down"},
    {XK_Insert, "Insert"},
};

testing::AssertionResult FractalSession::start(const std::vector<std::string>& args,
                                               const std::vector<std::string>& environment)
{
    // The run is kept even when no window appears, so that the failure text can quote the
    // program's output.
    run_ = std::make_unique<FractalRun>(args, PrivateXServer::kScreen, environment);
    if (window() == 0) {
        return testing::AssertionFailure() << run_->noWindow() << "; the program said:\n" << program().output();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult FractalSession::endsWithStatus0()
{
    const std::optional<int> status = run_->waitForExit();
    if (exitedWith(status, 0)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << describeEnd(status) << "; the program said:\n" << program().output();
}

testing::AssertionResult FractalSession::resizedAndStillDrawing(int width, int height)
{
    resize(server(), window(), width, height);
    testing::AssertionResult shown = showsFigure();
    if (!shown) {
        return shown;
    }
    // A program can draw the right picture and then die, so the picture alone does not prove that
    // it survived the resize. The zero wait below only collects the status of a program already
    // known to have ended.
    if (!program().running()) {
        return testing::AssertionFailure()
               << "the program has ended: it " << describeEnd(program().waitForExit(Milliseconds(0)));
    }
    return shown;
}

testing::AssertionResult FractalSession::windowStays(int width, int height)
{
    const std::string title = server().title(window());
    const WindowGeometry g = server().geometry(window());
    // Under Wine only the title and size are checked, though the failure text still names the
    // expected position.
    const bool placed = underWine() || (g.x == expected::window::x && g.y == expected::window::y);
    if (title == expected::window::title && placed && g.width == width && g.height == height) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the window is titled \"" << title << "\", " << g.width << "x" << g.height
                                       << " at " << g.x << ", " << g.y << ": not \"" << expected::window::title
                                       << "\", " << width << "x" << height << " at " << expected::window::x << ", "
                                       << expected::window::y;
}

testing::AssertionResult FractalSession::saidNothing()
{
    if (underWine()) {
        std::printf("under Wine freeglut prints a note of its own: the program's output is not checked\n");
        return testing::AssertionSuccess();
    }
    // The output is read once so that both selections below split the same text.
    const std::string output = program().output();
    const std::string said = linesOf(output, false);
    const std::string drivers = linesOf(output, true);
    if (!drivers.empty()) {
        std::printf("the driver's own log, not judged:\n%s", drivers.c_str());
    }
    if (said.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the program printed:\n" << said;
}

const Image* FractalSession::referenceFor(int width, int height)
{
    const std::string& renderer = referenceRenderer();
    if (renderer.empty()) {
        return nullptr;
    }
    // try_emplace adds an empty entry the first time a size is asked for. A size without a picture
    // stays empty, so its file is not looked up again. The returned pointer refers into
    // references_ and is good only while that entry exists.
    const auto [entry, added] = references_.try_emplace({width, height});
    if (added) {
        const std::optional<std::string> path =
            referencePicture(renderer, "fractal-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        if (path) {
            entry->second = readPng(*path);
        }
    }
    const std::optional<Image>& image = entry->second;
    return image.has_value() ? &*image : nullptr;
}

testing::AssertionResult FractalSession::showsFigure()
{
    // The size is read once, before the wait, and selects the reference, so any resize has to be
    // requested before this call.
    const WindowGeometry g = server().geometry(window());
    const Image* reference = referenceFor(g.width, g.height);
    // Without a reference an empty function is passed in place of the exact comparison.
    const FigureWait wait =
        run_->waitForFigure(reference == nullptr ? std::function<bool(const Image&)>()
                                                 : [reference](const Image& picture) { return picture == *reference; });
    if (wait.shown) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    // A picture of zero width has nothing to measure, so this returns before the fit is described.
    if (wait.picture.width == 0) {
        return failure << "the window is gone; the program " << (program().running() ? "still runs" : "has ended");
    }
    failure << "the " << g.width << "x" << g.height << " window did not show the figure (" << describe(wait.end)
            << "); its last picture, after " << static_cast<double>(wait.waited.count()) / 1000.0
            << " s of waiting: " << wait.fit.describe();
    if (!program().running()) {
        failure << "; the program has ended: it " << describeEnd(program().waitForExit(Milliseconds(0)));
    }
    if (reference == nullptr) {
        failure << " (no reference picture for this size and renderer: the allowance alone applies)";
    }
    // Pixels are compared only when both pictures hold equally many. The reference's own fit is
    // reported too, which helps tell a poor reference from a poor drawing.
    if (reference != nullptr && reference->pixels.size() == wait.picture.pixels.size()) {
        failure << "; the reference picture: " << fitToRaster(*reference, expectedFigure(g.width, g.height)).describe()
                << "; the two differ in " << differingPixels(wait.picture, *reference) << " pixels";
    }
    return failure;
}
