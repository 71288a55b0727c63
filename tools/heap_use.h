#pragma once

// How many bytes a program under test holds in use on its heap, asked of the
// heap probe (heap_probe.cpp) loaded into it.

#include <string>
#include <vector>

class HeapProbe {
public:
    // A socket's path in a private folder, removed with it.
    HeapProbe();
    ~HeapProbe();
    HeapProbe(const HeapProbe&) = delete;
    HeapProbe& operator=(const HeapProbe&) = delete;

    // The settings that load the probe into a program started with them,
    // listening on this probe's socket.
    std::vector<std::string> environment() const;

    // The bytes in use on the program's heap in KiB, or -1 if the probe does
    // not answer (the program is not running, or runs without it).
    long inUseKiB() const;

private:
    std::string folder_;
    std::string socket_;
};
