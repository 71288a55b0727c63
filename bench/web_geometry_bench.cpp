// The figure's computing alone in WebAssembly: drawFractal through the
// page's immediate mode, as a redisplay runs it, into a pair that is not
// drawn. It is what a redisplay's frame callback would cost if drawing were
// free. bench/web_bench.mjs loads it into the page and runs it there.

#include "figure.h"
#include "fractal.h"
#include "immediate_mode.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <vector>

void drawBatch(const Batch& /*batch*/) {} // the pair is made, not drawn

// The median time of `runs` runs of the root's pair, in ms.
extern "C" EMSCRIPTEN_KEEPALIVE double drawFractalMilliseconds(int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = emscripten_get_now();
        glBegin(GL_LINES);
        drawFractal(ROOT_ANGLE, ROOT_DEPTH, ROOT_CENTER_X, ROOT_CENTER_Y, ROOT_SIZE);
        glEnd();
        times.push_back(emscripten_get_now() - start);
    }
    const auto middle = times.begin() + (static_cast<std::ptrdiff_t>(times.size()) / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}
