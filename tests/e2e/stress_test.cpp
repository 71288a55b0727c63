// A long session: many resizes, key presses and exposures in a row.

#include "fractal_session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr Milliseconds kRedrawTimeout{20000};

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
    start();
    waitForReference(500, 500);
    server().movePointer(window(), 250, 250); // keys go to the window under the pointer

    // The picture at each size, learnt once, tells when a redisplay is done.
    const Size sizes[] = {{800, 500}, {500, 800}, {640, 480}};
    std::vector<Image> pictures;
    for (const Size& size : sizes) {
        server().resize(window(), size.width, size.height);
        pictures.push_back(server().waitForSteadyPicture(window(), kRedrawTimeout));
        ASSERT_EQ(pictures.back().width, size.width);
    }

    std::vector<long> resident; // after each redisplay
    for (int i = 0; i < 150; ++i) {
        const std::size_t s = static_cast<std::size_t>(i) % std::size(sizes);
        server().resize(window(), sizes[s].width, sizes[s].height);
        ASSERT_TRUE(server().waitForPicture(window(), pictures[s], kRedrawTimeout) == pictures[s])
            << "resize " << i << " did not redraw the figure";
        resident.push_back(residentKiB(program().pid()));
    }
    for (int i = 0; i < 300; ++i) {
        server().pressKey(kIgnoredKeys[static_cast<std::size_t>(i) % std::size(kIgnoredKeys)].sym);
    }
    const Image& last = pictures[(150 - 1) % std::size(sizes)];
    for (int i = 0; i < 60; ++i) {
        server().hideAndShow(window());
        ASSERT_TRUE(server().waitForPicture(window(), last, kRedrawTimeout) == last) << "exposure " << i;
        resident.push_back(residentKiB(program().pid()));
    }
    ASSERT_TRUE(program().running());

    server().resize(window(), 500, 500);
    expectReferencePicture(500, 500);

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

    server().pressKey(XK_Escape);
    EXPECT_TRUE(exitedWith(program().waitForExit(Milliseconds(5000)), 0)) << program().output();
}

} // namespace
