#include "fractal_session.h"

#include "raster.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>

namespace {

// The folder of reference pictures for this server's renderer, as
// rendererIdentity() names it ("llvmpipe Mesa 22.3.6" draws those in
// llvmpipe-mesa-22.3.6/), or empty if none was made with it. Asked once per
// process: every test's server runs on the same drivers.
const std::string& referenceFolder(const PrivateXServer& server)
{
    static const std::string folder = [&server] {
        const std::string identity = server.rendererIdentity();
        std::string name(identity.size(), ' ');
        std::transform(identity.begin(), identity.end(), name.begin(),
                       [](unsigned char c) { return c == ' ' ? '-' : static_cast<char>(std::tolower(c)); });
        std::string path = std::string(FIXTURES_DIR) + "/" + name;
        if (!std::ifstream(path + "/fractal-500x500.png").good()) {
            std::printf("no reference pictures for the renderer '%s': checking the allowance only\n", identity.c_str());
            return std::string();
        }
        return path;
    }();
    return folder;
}

} // namespace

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

testing::AssertionResult FractalSession::start(const std::vector<std::string>& args)
{
    run_ = std::make_unique<FractalRun>(args);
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

const Image* FractalSession::referenceFor(int width, int height)
{
    const std::string& folder = referenceFolder(server());
    if (folder.empty()) {
        return nullptr;
    }
    const auto [entry, added] = references_.try_emplace({width, height});
    if (added) {
        const std::string path = folder + "/fractal-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
        if (std::ifstream(path).good()) {
            entry->second = readPng(path);
        }
    }
    const std::optional<Image>& image = entry->second;
    return image.has_value() ? &*image : nullptr;
}

testing::AssertionResult FractalSession::showsFigure()
{
    const WindowGeometry g = server().geometry(window());
    const Image* reference = referenceFor(g.width, g.height);
    const FigureWait wait =
        run_->waitForFigure(reference == nullptr ? std::function<bool(const Image&)>()
                                                 : [reference](const Image& picture) { return picture == *reference; });
    if (wait.shown) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (wait.picture.width == 0) {
        return failure << "the window is gone; the program " << (program().running() ? "still runs" : "has ended");
    }
    failure << "the " << g.width << "x" << g.height << " window did not show the figure; its last picture, after "
            << static_cast<double>(wait.waited.count()) / 1000.0 << " s of waiting: " << wait.fit.describe();
    if (!program().running()) {
        failure << "; the program has ended: it " << describeEnd(program().waitForExit(Milliseconds(0)));
    }
    if (reference == nullptr) {
        failure << " (no reference picture for this size and renderer: the allowance alone applies)";
    }
    if (reference != nullptr && reference->pixels.size() == wait.picture.pixels.size()) {
        failure << "; the reference picture: " << fitToRaster(*reference, expectedFigure(g.width, g.height)).describe()
                << "; the two differ in "
                << std::inner_product(wait.picture.pixels.begin(), wait.picture.pixels.end(), reference->pixels.begin(),
                                      0L, std::plus<>(), std::not_equal_to<>())
                << " pixels";
    }
    return failure;
}
