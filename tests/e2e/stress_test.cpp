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
constexpr int kResizes = 150;
constexpr int kExposures = 60;
constexpr std::size_t kKeyPresses = 300;
#endif

using Stress = FractalSession;

TEST_F(Stress, ManyResizesKeysAndExposuresLeaveTheProgramWellAndItsMemoryFlat)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());

    // Each resize is waited for until the window shows the figure at that
    // size: proof that it was drawn again.
    const Size sizes[] = {{800, 500}, {500, 500}};
    std::vector<long> resident; // after each redisplay
    for (int i = 0; i < kResizes; ++i) {
        const Size& size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
        resize(server(), window(), size.width, size.height);
        ASSERT_TRUE(showsFigure()) << "resize " << i << " to " << size.width << "x" << size.height;
        resident.push_back(residentKiB(program().pid()));
    }
    for (std::size_t i = 0; i < kKeyPresses; ++i) {
        pressKey(kIgnoredKeys[i % std::size(kIgnoredKeys)].sym);
    }
    for (int i = 0; i < kExposures; ++i) {
        hideAndShow(server(), window());
        ASSERT_TRUE(showsFigure()) << "exposure " << i;
        resident.push_back(residentKiB(program().pid()));
    }
    ASSERT_TRUE(program().running());
    EXPECT_TRUE(showsFigure());

    // Resident memory may wobble as buffers of different sizes come and go,
    // but must not climb: the peak of the last forty redisplays stays within
    // 4 MiB of the peak of the first forty.
    if (kJudgesMemory) {
        const long firstPeak = *std::max_element(resident.begin(), resident.begin() + 40);
        const long lastPeak = *std::max_element(resident.end() - 40, resident.end());
        RecordProperty("first_peak_kib", static_cast<int>(firstPeak));
        RecordProperty("last_peak_kib", static_cast<int>(lastPeak));
        std::printf("resident memory: peak %ld KiB over the first 40 redisplays, %ld KiB over the last 40\n", firstPeak,
                    lastPeak);
        EXPECT_LE(lastPeak, firstPeak + 4096);
    } else {
        std::printf("under AddressSanitizer each path runs a few times, and memory is left to the optimised build\n");
    }

    pressKey(XK_Escape);
    EXPECT_TRUE(endsWithStatus0());
}

} // namespace
