#pragma once

// The programs that the harness starts: each with its output kept, ending
// with the process that started it however that ends, waited for on what
// the kernel reports (waits.h).

#include "waits.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A program run with its standard output and error captured to a file in
// memory, which nothing outlives.
// Killed on destruction if it is still running, and ends with this process
// however it ends.
class ChildProcess {
public:
    // `command` is the program and its arguments; displayName empty: the
    // program starts with no DISPLAY at all. `environment` adds NAME=VALUE
    // settings to what it inherits.
    ChildProcess(const std::vector<std::string>& command, const std::string& displayName,
                 const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Readable once the program has ended (a pidfd), for the waits of
    // PrivateXServer; -1 where the kernel offers none.
    int endedFd() const { return pidfd_; }
    bool running();
    // The wait status (as from waitpid) once the program has ended, or
    // nothing if it still runs after `timeout`.
    std::optional<int> waitForExit(Milliseconds timeout);
    std::string output() const; // standard output and error, interleaved

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
    int outputFd_ = -1;
};

// True if a wait status says the process exited normally with `code`.
bool exitedWith(const std::optional<int>& status, int code);

// A running process, as /proc lists it.
struct ProcessEntry {
    pid_t pid;
    std::string name;
};

// The processes whose parent is `parent`, from /proc; one that has ended
// and waits to be reaped counts as ended.
std::vector<ProcessEntry> childrenOf(pid_t parent);

// The resident memory of a process in KiB, now and at its peak so far (the
// kernel's high-water mark, which counts the peaks between two looks too),
// from /proc; -1 once it has ended.
long residentKiB(pid_t pid);
long peakResidentKiB(pid_t pid);

// The processor time that a process, all its threads together, has used so
// far, in clock ticks, from /proc; -1 once it has ended.
long cpuTicks(pid_t pid);

// Whether a process, a child of this one or not, has ended within
// `timeout`, as the kernel reports it (its pidfd); a process already gone
// has. Throws for a pid of 0 or less, and where the kernel offers no pidfd.
bool endsWithin(pid_t pid, Milliseconds timeout);
