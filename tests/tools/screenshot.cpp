// Runs the fractal program in a private X server, saves its window as a PNG
// and ends it with Escape. Serves machines without a display, the README's
// picture and the tests' reference pictures.
//
//   fractal_screenshot OUT.png [WIDTHxHEIGHT]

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
        ChildProcess fractal(fractalPath(), {}, server.name());
        const WindowId window = server.findWindow("Fractal", Milliseconds(20000));
        if (window == 0) {
            std::fprintf(stderr, "%s: the Fractal window did not appear\n%s", argv[0], fractal.output().c_str());
            return 1;
        }
        if (width != 500 || height != 500) {
            server.waitForSteadyPicture(window, Milliseconds(20000));
            server.resize(window, width, height);
        }
        writePng(argv[1], server.waitForSteadyPicture(window, Milliseconds(20000)));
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
