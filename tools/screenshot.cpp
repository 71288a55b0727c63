// Runs the fractal program in a private X server, saves its window as a PNG
// and ends it with Escape. Serves machines without a display, the README's
// picture and the tests' reference pictures.
//
// It saves the window only once the window shows the whole figure for its
// size (within OpenGL's allowance of the diamond-exit rasterisation), never a
// partial or an earlier picture.
//
//   fractal_screenshot OUT.png [WIDTHxHEIGHT]

#include "raster.h"
#include "x_session.h"

#include <X11/keysym.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    int width = 500;
    int height = 500;
    if (argc < 2 || argc > 3 || (argc == 3 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2)) {
        std::fprintf(stderr, "usage: %s OUT.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    try {
        const PrivateXServer server;
        ChildProcess fractal(fractalCommand(), server.name());
        const WindowId window = server.findWindow("Fractal", Milliseconds(20000));
        if (window == 0) {
            std::fprintf(stderr, "%s: the Fractal window did not appear\n%s", argv[0], fractal.output().c_str());
            return 1;
        }
        if (width != 500 || height != 500) {
            server.resize(window, width, height);
        }
        const ExpectedPicture& expected = expectedFigure(width, height);
        const Image picture = server.waitForPicture(
            window, [&](const Image& p) { return fitToRaster(p, expected).withinAllowance(); }, kPictureTimeout);
        const RasterFit fit = fitToRaster(picture, expected);
        if (!fit.withinAllowance()) {
            std::fprintf(stderr, "%s: the window did not show the whole figure within %lld s: %s\n", argv[0],
                         static_cast<long long>(kPictureTimeout.count() / 1000), fit.describe().c_str());
            return 1;
        }
        writePng(argv[1], picture);
        std::printf("renderer: %s\n", server.renderer().c_str());

        server.movePointer(window, width / 2, height / 2);
        server.pressKey(XK_Escape);
        if (!exitedWith(fractal.waitForExit(Milliseconds(5000)), 0)) {
            std::fprintf(stderr, "%s: the program did not end with status 0 on Escape\n%s", argv[0],
                         fractal.output().c_str());
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
