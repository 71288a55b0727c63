// A long session: many resizes, key presses and exposures in a row.

#include "fractal_session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Size {
    int width;
    int height;
};

// How many times each path runs. AddressSanitizer finds a fault on a path's
// first run, and its quarantine of freed memory hides whether the program's
// memory stays flat, so its builds run every path a few times and leave
// memory to the optimised build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgesMemory = false;
constexpr int kResizes = 6;
constexpr int kExposures = 4;
constexpr std::size_t kKeyPresses = std::size(kIgnoredKeys); // each key once
#else
constexpr bool kJudgesMemory = true;
constexpr int kResizes = 60;
constexpr int kExposures = 30;
constexpr std::size_t kKeyPresses = 300;
#endif

// Resident memory may wobble as buffers of different sizes come and go, but
// must not climb: over a path's redisplays, the peak of the last `window`
// stays within 4 MiB of the peak of the first. Each window holds the same
// sizes (resizes alternate between two), so like is held to like, and what
// a redisplay kept would be kept once for each redisplay between the two:
// past 4 MiB / (count - window), it fails (100 KiB a resize, 200 KiB an
// exposure).
void expectFlat(const std::vector<long>& resident, std::size_t window, const char* path)
{
    const long firstPeak = *std::max_element(resident.begin(), resident.begin() + static_cast<std::ptrdiff_t>(window));
    const long lastPeak = *std::max_element(resident.end() - static_cast<std::ptrdiff_t>(window), resident.end());
    std::printf("resident memory over %zu %s: peak %ld KiB over the first %zu, %ld KiB over the last %zu\n",
                resident.size(), path, firstPeak, window, lastPeak, window);
    EXPECT_LE(lastPeak, firstPeak + 4096) << path;
}

using Stress = FractalSession;

TEST_F(Stress, ManyResizesKeysAndExposuresLeaveTheProgramWellAndItsMemoryFlat)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());

    // Each resize is waited for until the window shows the figure at that
    // size: proof that it was drawn again.
    const Size sizes[] = {{800, 500}, {500, 500}};
    std::vector<long> afterResizes;
    for (int i = 0; i < kResizes; ++i) {
        const Size& size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
        resize(server(), window(), size.width, size.height);
        ASSERT_TRUE(showsFigure()) << "resize " << i << " to " << size.width << "x" << size.height;
        afterResizes.push_back(residentKiB(program().pid()));
    }
    for (std::size_t i = 0; i < kKeyPresses; ++i) {
        pressKey(kIgnoredKeys[i % std::size(kIgnoredKeys)].sym);
    }
    std::vector<long> afterExposures;
    for (int i = 0; i < kExposures; ++i) {
        hideAndShow(server(), window());
        ASSERT_TRUE(showsFigure()) << "exposure " << i;
        afterExposures.push_back(residentKiB(program().pid()));
    }
    ASSERT_TRUE(program().running());
    EXPECT_TRUE(showsFigure());

    if (kJudgesMemory) {
        expectFlat(afterResizes, 20, "resizes");
        expectFlat(afterExposures, 10, "exposures");
    } else {
        std::printf("under AddressSanitizer each path runs a few times, and memory is left to the optimised build\n");
    }

    pressKey(XK_Escape);
    EXPECT_TRUE(endsWithStatus0());
}

} // namespace
