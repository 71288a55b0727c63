#include "fractal_session.h"

#include <X11/keysym.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr Milliseconds kStartTimeout{20000};
constexpr Milliseconds kPictureTimeout{20000};

// The renderer the reference pictures were made with, as renderer() gives it.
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
    program_ = std::make_unique<ChildProcess>(fractalPath(), args, server_->name());
    window_ = server_->findWindow("Fractal", kStartTimeout);
    ASSERT_NE(window_, 0U) << "no window titled Fractal; the program said:\n" << program_->output();
}

const Image& FractalSession::reference(int width, int height)
{
    Image& image = references_[{width, height}];
    if (image.width == 0) {
        image = readPng(std::string(FIXTURES_DIR) + "/fractal-" + std::to_string(width) + "x" + std::to_string(height) +
                        ".png");
    }
    return image;
}

Image FractalSession::waitForReference(int width, int height)
{
    return server_->waitForPicture(window_, reference(width, height), kPictureTimeout);
}

bool FractalSession::showsReference(int width, int height)
{
    const Image& expected = reference(width, height);
    if (!referenceRenderer_) {
        const std::string renderer = server_->renderer();
        referenceRenderer_ = renderer == referenceRenderer();
        if (!*referenceRenderer_) {
            std::printf("renderer '%s' is not the one the references were made with ('%s'): "
                        "comparing within a tolerance of %.1f%%\n",
                        renderer.c_str(), referenceRenderer().c_str(), 100.0 * kPictureTolerance);
        }
    }
    if (*referenceRenderer_) {
        return waitForReference(width, height) == expected;
    }
    const PictureDistance d = pictureDistance(server_->waitForSteadyPicture(window_, kPictureTimeout), expected);
    return d.missingFromSecond <= kPictureTolerance && d.missingFromFirst <= kPictureTolerance;
}
