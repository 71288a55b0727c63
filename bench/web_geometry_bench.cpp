// drawFractal alone in WebAssembly, its vertices counted and dropped: what a
// redisplay's frame callback in the page would cost if drawing were free.
// bench/web_bench.mjs loads it into the page and runs it there.

#include "vertex_recorder.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <vector>

// The median time of `runs` runs of drawFractal for the root, in ms.
extern "C" EMSCRIPTEN_KEEPALIVE double drawFractalMilliseconds(int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = emscripten_get_now();
        countVertices();
        times.push_back(emscripten_get_now() - start);
    }
    const auto middle = times.begin() + (static_cast<std::ptrdiff_t>(times.size()) / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}
