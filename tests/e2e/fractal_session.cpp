#include "fractal_session.h"

#include "raster.h"

#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>

namespace {

// The renderer that made the reference pictures, as rendererIdentity() gives it.
std::string referenceRenderer()
{
    std::ifstream file(std::string(FIXTURES_DIR) + "/renderer.txt");
    std::string line;
    std::getline(file, line);
    return line;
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

void FractalSession::start(const std::vector<std::string>& args)
{
    run_ = std::make_unique<FractalRun>(args);
    ASSERT_NE(window(), 0U) << "no window titled Fractal; the program said:\n" << program().output();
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
    if (!referenceRenderer_) {
        const std::string identity = server().rendererIdentity();
        referenceRenderer_ = identity == referenceRenderer();
        if (!*referenceRenderer_) {
            std::printf("renderer '%s' did not make the reference pictures ('%s'): checking the allowance only\n",
                        identity.c_str(), referenceRenderer().c_str());
        }
    }
    if (!*referenceRenderer_) {
        return nullptr;
    }
    const auto [entry, added] = references_.try_emplace({width, height});
    if (added) {
        const std::string path =
            std::string(FIXTURES_DIR) + "/fractal-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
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
    failure << "the " << g.width << "x" << g.height << " window did not show the figure within "
            << kPictureTimeout.count() / 1000 << " s; its last picture: " << wait.fit.describe();
    if (reference != nullptr && reference->pixels.size() == wait.picture.pixels.size()) {
        failure << "; the reference picture: " << fitToRaster(*reference, expectedFigure(g.width, g.height)).describe()
                << "; the two differ in "
                << std::inner_product(wait.picture.pixels.begin(), wait.picture.pixels.end(), reference->pixels.begin(),
                                      0L, std::plus<>(), std::not_equal_to<>())
                << " pixels";
    }
    return failure;
}
