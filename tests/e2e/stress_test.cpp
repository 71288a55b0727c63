// A long session: many resizes, key presses and exposures in a row.

#include "fractal_session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Resident memory of a process in KiB, from /proc.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    long value = -1;
    while (status >> field) {
        if (field == "VmRSS:") {
            status >> value;
            break;
        }
    }
    return value;
}

struct Size {
    int width;
    int height;
};

using Stress = FractalSession;

TEST_F(Stress, ManyResizesKeysAndExposuresLeaveTheProgramWellAndItsMemoryFlat)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(showsFigure());

    // Each resize is waited for until the window shows the figure at that
    // size: proof that it was drawn again.
    const Size sizes[] = {{800, 500}, {500, 500}};
    std::vector<long> resident; // after each redisplay
    for (int i = 0; i < 150; ++i) {
        const Size& size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
        server().resize(window(), size.width, size.height);
        ASSERT_TRUE(showsFigure()) << "resize " << i << " to " << size.width << "x" << size.height;
        resident.push_back(residentKiB(program().pid()));
    }
    for (int i = 0; i < 300; ++i) {
        pressKey(kIgnoredKeys[static_cast<std::size_t>(i) % std::size(kIgnoredKeys)].sym);
    }
    for (int i = 0; i < 60; ++i) {
        server().hideAndShow(window());
        ASSERT_TRUE(showsFigure()) << "exposure " << i;
        resident.push_back(residentKiB(program().pid()));
    }
    ASSERT_TRUE(program().running());
    EXPECT_TRUE(showsFigure());

    // Resident memory may wobble as buffers of different sizes come and go,
    // but must not climb: the peak of the last forty redisplays stays within
    // 4 MiB of the peak of the first forty. (AddressSanitizer keeps freed
    // memory in quarantine, so its builds only report the figures.)
    const long firstPeak = *std::max_element(resident.begin(), resident.begin() + 40);
    const long lastPeak = *std::max_element(resident.end() - 40, resident.end());
    RecordProperty("first_peak_kib", static_cast<int>(firstPeak));
    RecordProperty("last_peak_kib", static_cast<int>(lastPeak));
    std::printf("resident memory: peak %ld KiB over the first 40 redisplays, %ld KiB over the last 40\n", firstPeak,
                lastPeak);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(lastPeak, firstPeak + 4096);
#endif

    pressKey(XK_Escape);
    EXPECT_TRUE(endsWithStatus0());
}

} // namespace
