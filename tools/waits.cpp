/*
 * Turns a fixed deadline into poll() timeouts, so that waits on one descriptor or several share
 * one loop.
 */
#include "waits.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

int millisecondsUntil(Clock::time_point deadline)
{
    constexpr Milliseconds::rep kDay = 24LL * 3600 * 1000;
    const Milliseconds::rep left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll() wait without end, so a passed deadline gives 0.
    return static_cast<int>(std::clamp<Milliseconds::rep>(left, 0, kDay));
}

int firstReadable(const std::vector<int>& fds, Clock::time_point deadline)
{
    std::vector<pollfd> watched;
    // Maps a slot in `watched` back to `fds`: for {-1, 7}, slot 0 holds 7 and gives 1.
    std::vector<int> indices;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] >= 0) {
            watched.push_back({fds[i], POLLIN, 0});
            indices.push_back(static_cast<int>(i));
        }
    }
    if (watched.empty()) {
        return -1;
    }
    for (;;) {
        // Worked out anew on each pass, so that interrupting signals don't lengthen the wait.
        const int result = poll(watched.data(), watched.size(), millisecondsUntil(deadline));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return -1;
        }
        // Something to read, or the other end gone (which a read reports).
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // If several are ready, the earliest in `fds` wins.
            if (watched[i].revents != 0) {
                return indices[i];
            }
        }
    }
}

bool readableBefore(int fd, Clock::time_point deadline) { return firstReadable({fd}, deadline) == 0; }
