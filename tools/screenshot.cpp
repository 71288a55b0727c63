// Runs the fractal program in a private X server, saves its window as a PNG
// and ends it with Escape. Serves machines without a display, the README's
// picture and the tests' reference pictures. It is also the harness's one
// home for what the web page's tests need of the same kind: a private X
// server, judging a picture and finding its reference.
//
// It saves the window only once the window shows the whole figure for its
// size (within OpenGL's allowance of the diamond-exit rasterisation), never a
// partial or an earlier picture. With --check it holds a saved picture, from
// here or from elsewhere, to the same allowance instead and, given a
// reference picture, to that exactly. With --renderer it names the OpenGL
// driver and Mesa version that draw in a private X server here ("llvmpipe
// Mesa 22.3.6"), which decide the reference pictures; with --reference, the
// path of their reference picture NAME (status 1 if none is committed: the
// path is where a new one goes). With --x-server it starts a private X server, says
// its display name (":1") on a line, and keeps it until its standard input
// closes.
//
//   fractal_screenshot OUT.png [WIDTHxHEIGHT]
//   fractal_screenshot --check PICTURE.png [REFERENCE.png]
//   fractal_screenshot --renderer
//   fractal_screenshot --reference NAME.png
//   fractal_screenshot --x-server

#include "fractal_run.h"
#include "reference_pictures.h"
#include "renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

// Whether a picture shows the figure for its own size and, given a
// reference, is that picture exactly; prints the figures.
int check(const char* path, const char* referencePath)
{
    const Image picture = readPng(path);
    const RasterFit fit = fitToRaster(picture, expectedFigure(picture.width, picture.height));
    std::printf("%s, %dx%d: %s", path, picture.width, picture.height, fit.describe().c_str());
    const long differing = referencePath == nullptr ? 0 : differingPixels(picture, readPng(referencePath));
    if (referencePath != nullptr) {
        std::printf("; %ld pixels differ from %s", differing, referencePath);
    }
    std::printf("\n");
    if (!fit.withinAllowance() || differing != 0) {
        std::fprintf(stderr, "%s does not show the figure%s\n", path,
                     fit.withinAllowance() ? " exactly as the reference does" : "");
        return 1;
    }
    return 0;
}

// The path of the reference picture NAME for this machine's renderer,
// whether or not it is there (where a new one goes); status 1 if it is not.
int reference(const char* name)
{
    const std::string identity = rendererIdentity();
    std::printf("%s\n", referencePath(identity, name).c_str());
    if (!referencePicture(identity, name)) {
        std::fprintf(stderr, "no reference picture %s for the renderer '%s'\n", name, identity.c_str());
        return 1;
    }
    return 0;
}

// A private X server for whoever started this, until it closes this
// program's standard input (or ends: this program ends with it).
int serveX()
{
    const PrivateXServer server;
    if (std::printf("%s\n", server.name().c_str()) < 0 || std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot say the display's name");
    }
    char ignored[256];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, ignored, sizeof ignored);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            return 0;
        }
    }
}

int screenshot(const char* self, const char* path, int width, int height)
{
    // The private screen holds the window at its position, whatever its
    // size, with as much room again for a frame around it.
    const ScreenSize screen{std::max(PrivateXServer::kScreen.width, width + (2 * expected::window::x)),
                            std::max(PrivateXServer::kScreen.height, height + (2 * expected::window::y))};
    FractalRun run({}, screen);
    if (run.window() == 0) {
        std::fprintf(stderr, "%s: %s\n%s", self, run.noWindow().c_str(), run.program().output().c_str());
        return 1;
    }
    // Resized once its first figure is shown, as a window manager or a user
    // would: a resize that reaches the program before its first redraw is
    // done may be lost (the toolkit and Mesa then draw the old size once and
    // never again; seen with Debian 12's Mesa under load).
    FigureWait wait = run.waitForFigure();
    if (wait.shown && (width != expected::window::width || height != expected::window::height)) {
        resize(run.server(), run.window(), width, height);
        wait = run.waitForFigure();
    }
    if (!wait.shown) {
        std::fprintf(stderr, "%s: the window did not show the whole figure (%s, after %.1f s): %s\n", self,
                     describe(wait.end).c_str(), static_cast<double>(wait.waited.count()) / 1000.0,
                     wait.fit.describe().c_str());
        return 1;
    }
    writePng(path, wait.picture);
    std::printf("renderer: %s\n", rendererName().c_str());

    const std::optional<int> ended = run.pressEscape();
    if (!exitedWith(ended, 0)) {
        std::fprintf(stderr, "%s: on Escape the program %s\n%s", self, describeEnd(ended).c_str(),
                     run.program().output().c_str());
        return 1;
    }
    return 0;
}

// A window size WIDTHxHEIGHT, each from 1 to 4096 pixels.
bool parseSize(const char* text, int& width, int& height)
{
    return std::sscanf(text, "%dx%d", &width, &height) == 2 && width >= 1 && height >= 1 && width <= 4096 &&
           height <= 4096;
}

void usage(std::FILE* out, const char* self)
{
    std::fprintf(out,
                 "usage: %s OUT.png [WIDTHxHEIGHT]\n       %s --check PICTURE.png [REFERENCE.png]\n"
                 "       %s --renderer\n       %s --reference NAME.png\n       %s --x-server\n",
                 self, self, self, self, self);
}

} // namespace

int main(int argc, char** argv)
{
    int width = expected::window::width;
    int height = expected::window::height;
    const bool helping = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    const bool naming = argc == 2 && std::strcmp(argv[1], "--renderer") == 0;
    const bool serving = argc == 2 && std::strcmp(argv[1], "--x-server") == 0;
    const bool finding = argc == 3 && std::strcmp(argv[1], "--reference") == 0;
    const bool checking = (argc == 3 || argc == 4) && std::strcmp(argv[1], "--check") == 0;
    const bool saving = (argc == 2 || (argc == 3 && parseSize(argv[2], width, height))) && argv[1][0] != '-';
    if (helping) {
        usage(stdout, argv[0]);
        return 0;
    }
    if (!naming && !serving && !finding && !checking && !saving) {
        usage(stderr, argv[0]);
        return 2;
    }
    try {
        if (naming) {
            std::printf("%s\n", rendererIdentity().c_str());
            return 0;
        }
        if (serving) {
            return serveX();
        }
        if (finding) {
            return reference(argv[2]);
        }
        return checking ? check(argv[2], argc == 4 ? argv[3] : nullptr) : screenshot(argv[0], argv[1], width, height);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}
