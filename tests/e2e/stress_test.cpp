// A long session: many resizes, key presses and exposures in a row.

#include "fractal_session.h"
#include "heap_use.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// How many times each path runs. AddressSanitizer finds a fault on a path's
// first run, and its quarantine of freed memory hides whether the program's
// memory stays flat, so its builds run every path a few times and leave
// memory to the optimised build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgesMemory = false;
constexpr int kFirstResizes = 2;
constexpr int kLastResizes = 4;
constexpr int kExposures = 4;
constexpr std::size_t kKeyPresses = std::size(kIgnoredKeys); // each key once
#else
constexpr bool kJudgesMemory = true;
constexpr int kFirstResizes = 20;
constexpr int kLastResizes = 40;
constexpr int kExposures = 30;
constexpr std::size_t kKeyPresses = 300;
#endif

// What a leak does is grow with every redisplay, the last ones too; what
// the driver does is not. Its buffers come and go with the window's size,
// and the heap that held them may or may not shrink back afterwards: the
// program's resident memory at 500x500 was seen at 85 MB or, after the
// same redisplays, at 113 MB, and a redisplay that kept 100 KiB took it
// from the heap's free middle, leaving the resident memory as it was. So
// memory is judged in two ways:
//  - the bytes that the heap holds in use, as the heap probe loaded into
//    the program tells (where the program runs natively), after each
//    resize: their peak over the last 20 resizes may exceed their peak
//    over the first 20 by 2 MiB at most. The driver keeps its last
//    redisplay's work until the next begins (about 35 MB at 500x500 and
//    43 MB at 800x500 here, each the same to a few hundred KiB), so a
//    look during a redisplay finds less, never more, and the peak of a
//    stretch is the larger size's. What each redisplay kept since the
//    first resizes is in all of the last: one that kept about 30 KiB (2 MiB
//    over the 70 redisplays between the two stretches) fails it;
//  - the peak of its resident memory, as the kernel keeps it: the largest
//    redisplays again at the end may take it 4 MiB beyond the first
//    resizes' at most, for what is kept outside the heap (and through a
//    launcher, where the heap is the launcher's).
constexpr long kHeapGrowthKiB = 2048;
constexpr long kPeakGrowthKiB = 4096;
constexpr int kStretch = 20;
static_assert(!kJudgesMemory || (kFirstResizes >= 2 && kLastResizes >= kStretch), "both sizes in each stretch");

struct Size {
    int width;
    int height;
};

using Stress = FractalSession;

TEST_F(Stress, ManyResizesKeysAndExposuresLeaveTheProgramWellAndItsMemoryFlat)
{
    const bool probed = kJudgesMemory && runsNatively();
    const std::optional<HeapProbe> heap = probed ? std::make_optional<HeapProbe>() : std::nullopt;
    ASSERT_TRUE(start({}, heap ? heap->environment() : std::vector<std::string>{}));
    ASSERT_TRUE(showsFigure());

    // Each resize is waited for until the window shows the figure at that
    // size: proof that it was drawn again. The resizes alternate between
    // the two sizes, the larger first. After each, the heap's use.
    std::vector<long> heapKiB;
    Size size{expected::window::width, expected::window::height};
    const auto resizeAndWait = [this, &heap, &heapKiB, &size]() {
        constexpr Size kSizes[] = {{800, 500}, {500, 500}};
        size = kSizes[heapKiB.size() % std::size(kSizes)];
        resize(server(), window(), size.width, size.height);
        testing::AssertionResult shown = showsFigure();
        heapKiB.push_back(heap ? heap->inUseKiB() : 0);
        if (!shown) {
            shown << " (resize " << heapKiB.size() << ", to " << size.width << "x" << size.height << ")";
        }
        return shown;
    };
    for (int i = 0; i < kFirstResizes; ++i) {
        ASSERT_TRUE(resizeAndWait());
    }
    const long firstPeak = peakResidentKiB(program().pid());

    for (std::size_t i = 0; i < kKeyPresses; ++i) {
        pressKey(kIgnoredKeys[i % std::size(kIgnoredKeys)].sym);
    }
    for (int i = 0; i < kExposures; ++i) {
        hideAndShow(server(), window());
        ASSERT_TRUE(showsFigure()) << "exposure " << i;
    }
    for (int i = 0; i < kLastResizes; ++i) {
        ASSERT_TRUE(resizeAndWait());
    }
    ASSERT_TRUE(program().running());
    EXPECT_TRUE(showsFigure());
    EXPECT_TRUE(windowStays(size.width, size.height));

    if (probed) {
        const long first = *std::max_element(heapKiB.begin(), heapKiB.begin() + kFirstResizes);
        const long last = *std::max_element(heapKiB.end() - kStretch, heapKiB.end());
        std::printf("heap in use: at most %ld KiB over the first %d resizes, %ld KiB over the last %d\n", first,
                    kFirstResizes, last, kStretch);
        EXPECT_GT(*std::min_element(heapKiB.begin(), heapKiB.end()), 0)
            << "the heap probe did not always answer; the program said:\n"
            << program().output();
        std::string each;
        for (const long kib : heapKiB) {
            each += " " + std::to_string(kib);
        }
        EXPECT_LE(last, first + kHeapGrowthKiB)
            << "the program's heap holds more than it did; after each resize, in KiB:" << each;
    } else if (kJudgesMemory) {
        std::printf("through a launcher the program's heap is not its own process's: only its peak is judged\n");
    }
    const long lastPeak = peakResidentKiB(program().pid());
    if (kJudgesMemory) {
        std::printf("peak resident memory: %ld KiB after the first %d resizes, %ld KiB after %d exposures and %d "
                    "resizes more\n",
                    firstPeak, kFirstResizes, lastPeak, kExposures, kLastResizes);
        EXPECT_GT(firstPeak, 0) << "no peak of the program's resident memory to read";
        EXPECT_LE(lastPeak, firstPeak + kPeakGrowthKiB) << "the program's peak resident memory grew";
    } else {
        std::printf("under AddressSanitizer each path runs a few times, and memory is left to the optimised build\n");
    }

    pressKey(XK_Escape);
    EXPECT_TRUE(endsWithStatus0());
}

} // namespace
