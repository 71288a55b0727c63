// Runs the fractal program in a private X server, saves its window as a PNG
// and ends it with Escape. Serves machines without a display, the README's
// picture and the tests' reference pictures. It is also the harness's one
// home for what the web page's tests need of the same kind: a private X
// server, judging a picture and finding its reference. Its commands:
//
//   fractal_screenshot save OUT.png [WIDTHxHEIGHT]
//       saves the window once it shows the whole figure for its size
//       (within OpenGL's allowance of the diamond-exit rasterisation), never
//       a partial or an earlier picture; 500x500 unless a size is given
//   fractal_screenshot check PICTURE.png [REFERENCE.png]
//       holds a saved picture, from here or from elsewhere, to the same
//       allowance and, given a reference picture, to that exactly
//   fractal_screenshot renderer
//       names the OpenGL driver and Mesa version that draw here ("llvmpipe
//       Mesa 22.3.6"), which decide the reference pictures
//   fractal_screenshot reference NAME.png
//       the path of their reference picture NAME (status 1 if none is
//       committed: the path is where a new one goes)
//   fractal_screenshot x-server
//       starts a private X server, says its display name (":1") on a line,
//       and keeps it until its standard input closes

#include "fractal_run.h"
#include "reference_pictures.h"
#include "renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>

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

// The commands, each with the arguments it takes: the one place where the
// command line is read. `run` gets the arguments after the command's name
// (as many as `least` to `most`), or returns 2 for ones it refuses.
struct Command {
    const char* name;
    const char* arguments;
    int least;
    int most;
    int (*run)(const char* self, char** args, int count);
};

const Command kCommands[] = {
    {"save", "OUT.png [WIDTHxHEIGHT]", 1, 2,
     [](const char* self, char** args, int count) {
         int width = expected::window::width;
         int height = expected::window::height;
         if (count == 2 && !parseSize(args[1], width, height)) {
             return 2;
         }
         return screenshot(self, args[0], width, height);
     }},
    {"check", "PICTURE.png [REFERENCE.png]", 1, 2,
     [](const char* /*self*/, char** args, int count) { return check(args[0], count == 2 ? args[1] : nullptr); }},
    {"renderer", "", 0, 0,
     [](const char* /*self*/, char** /*args*/, int /*count*/) {
         std::printf("%s\n", rendererIdentity().c_str());
         return 0;
     }},
    {"reference", "NAME.png", 1, 1,
     [](const char* /*self*/, char** args, int /*count*/) { return reference(args[0]); }},
    {"x-server", "", 0, 0, [](const char* /*self*/, char** /*args*/, int /*count*/) { return serveX(); }},
};

void usage(std::FILE* out, const char* self)
{
    const char* lead = "usage:";
    for (const Command& command : kCommands) {
        std::fprintf(out, "%s %s %s%s%s\n", lead, self, command.name, command.arguments[0] != '\0' ? " " : "",
                     command.arguments);
        lead = "      ";
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc >= 2 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        usage(stdout, argv[0]);
        return 0;
    }
    const int count = argc - 2; // the command's own arguments
    const Command* command = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& candidate) {
        return first == candidate.name && count >= candidate.least && count <= candidate.most;
    });
    try {
        const int status = command == std::end(kCommands) ? 2 : command->run(argv[0], argv + 2, count);
        if (status == 2) {
            usage(stderr, argv[0]);
        }
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}
