#include "fractal_session.h"

#include "raster.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>

namespace {

constexpr Milliseconds kStartTimeout{20000};
constexpr Milliseconds kExitTimeout{5000};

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
    server_ = std::make_unique<PrivateXServer>();
    program_ = std::make_unique<ChildProcess>(fractalCommand(args), server_->name());
    window_ = server_->findWindow("Fractal", kStartTimeout);
    ASSERT_NE(window_, 0U) << "no window titled Fractal; the program said:\n" << program_->output();
}

testing::AssertionResult FractalSession::endsWithStatus0()
{
    const std::optional<int> status = program_->waitForExit(kExitTimeout);
    if (exitedWith(status, 0)) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!status) {
        failure << "still running after " << kExitTimeout.count() << " ms";
    } else if (WIFSIGNALED(*status)) {
        failure << "ended by signal " << WTERMSIG(*status);
    } else {
        failure << "exited with status " << WEXITSTATUS(*status);
    }
    return failure << "; the program said:\n" << program_->output();
}

const Image* FractalSession::referenceFor(int width, int height)
{
    if (!referenceRenderer_) {
        const std::string identity = server_->rendererIdentity();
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
    const WindowGeometry g = server_->geometry(window_);
    const ExpectedPicture& expected = expectedFigure(g.width, g.height);
    const Image* reference = referenceFor(g.width, g.height);
    const auto accepts = [&](const Image& picture) {
        return fitToRaster(picture, expected).withinAllowance() && (reference == nullptr || picture == *reference);
    };
    const Image picture = server_->waitForPicture(window_, accepts, kPictureTimeout);
    if (accepts(picture)) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (picture.width == 0) {
        return failure << "the window is gone; the program " << (program_->running() ? "still runs" : "has ended");
    }
    failure << "the " << g.width << "x" << g.height << " window did not show the figure within "
            << kPictureTimeout.count() / 1000 << " s; its last picture: " << fitToRaster(picture, expected).describe();
    if (reference != nullptr && reference->pixels.size() == picture.pixels.size()) {
        failure << "; the reference picture: " << fitToRaster(*reference, expected).describe() << "; the two differ in "
                << std::inner_product(picture.pixels.begin(), picture.pixels.end(), reference->pixels.begin(), 0L,
                                      std::plus<>(), std::not_equal_to<>())
                << " pixels";
    }
    return failure;
}
