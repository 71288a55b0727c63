#pragma once

// Waiting, the harness's one way: for what the kernel reports on file
// descriptors (a pipe's data, a process's end through its pidfd, an X
// server's events), up to a deadline, never for time to pass.

#include <chrono>
#include <vector>

using Milliseconds = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Milliseconds from now until `deadline`, none if it has passed, as poll()
// takes them (an int: no wait here is longer than a day).
int millisecondsUntil(Clock::time_point deadline);

// The index in `fds` of one that is readable, waiting for one up to
// `deadline`; -1 once the deadline has passed. Entries of -1 are left out.
int firstReadable(const std::vector<int>& fds, Clock::time_point deadline);

// Whether `fd` becomes readable before `deadline`; false at once for -1.
bool readableBefore(int fd, Clock::time_point deadline);
