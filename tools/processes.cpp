#include "processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// A pidfd for a process, readable once it has ended, or -1
// where the kernel offers none (before Linux 5.3); the waits then poll.
int openPidfd(pid_t pid)
{
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
}

// Waits until a child has ended or `deadline` passes, on its pidfd if it has
// one; true once it has ended (it is left to reap).
bool endsBefore(pid_t pid, int pidfd, Clock::time_point deadline)
{
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) {
            return true; // ended, or not a child of ours to wait for
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        if (pidfd < 0) {
            std::this_thread::sleep_for(Milliseconds(10));
        } else {
            readableBefore(pidfd, deadline);
        }
    }
}

// Stops a process and reaps it: politely first, then for certain. Only a
// real child's pid is ever signalled: kill(-1) would reach every process the
// user may signal, and waitpid(-1) would reap any child.
void stopProcess(pid_t pid, int pidfd)
{
    if (pid <= 0) {
        return;
    }
    if (kill(pid, SIGTERM) != 0) {
        return; // already reaped, or not ours
    }
    if (!endsBefore(pid, pidfd, Clock::now() + std::chrono::seconds(2)) && kill(pid, SIGKILL) != 0) {
        return;
    }
    waitpid(pid, nullptr, 0);
}

// This process's environment with DISPLAY set to `displayName`, or without
// DISPLAY when it is empty, and the settings `added` (NAME=VALUE) in place
// of any of the same names.
std::vector<std::string> environmentWith(const std::string& displayName, std::vector<std::string> added)
{
    if (!displayName.empty()) {
        added.push_back("DISPLAY=" + displayName);
    }
    const auto replaced = [&added](const char* entry) {
        return std::strncmp(entry, "DISPLAY=", 8) == 0 ||
               std::any_of(added.begin(), added.end(), [entry](const std::string& setting) {
                   const std::size_t name = setting.find('=') + 1;
                   return std::strncmp(entry, setting.c_str(), name) == 0;
               });
    };
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replaced(*entry)) {
            out.emplace_back(*entry);
        }
    }
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

// Pointers to the strings, null-terminated, as exec takes them. They live as
// long as the strings do.
std::vector<char*> pointersTo(const std::vector<std::string>& strings)
{
    std::vector<char*> out(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), out.begin(),
                   [](const std::string& s) { return const_cast<char*>(s.c_str()); });
    return out;
}

// posix_spawn's file actions, released however the spawn ends.
class FileActions {
public:
    FileActions() { check(posix_spawn_file_actions_init(&actions_)); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // Standard output and error both go to `fd`, in the order written.
    void outputTo(int fd)
    {
        check(posix_spawn_file_actions_adddup2(&actions_, fd, STDOUT_FILENO));
        check(posix_spawn_file_actions_adddup2(&actions_, fd, STDERR_FILENO));
    }
    void close(int fd) { check(posix_spawn_file_actions_addclose(&actions_, fd)); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    static void check(int error)
    {
        if (error != 0) {
            throw std::runtime_error(std::string("cannot prepare to start a process: ") + std::strerror(error));
        }
    }
    posix_spawn_file_actions_t actions_{};
};

// Starts `command` with the given environment and file actions; returns
// its pid, or throws. The program ends when this process does, however it
// ends (a crash, SIGKILL, a test runner's timeout): setpriv (util-linux's,
// in every Debian system) asks the kernel to send it SIGKILL when its
// parent dies, and then becomes it, finding it on the PATH as exec does.
// A program that cannot be found or run ends at once, with setpriv's
// message in its output and exit status 127 or 126.
pid_t spawn(const std::vector<std::string>& command, const FileActions& actions,
            const std::vector<std::string>& environment)
{
    if (command.empty()) {
        throw std::runtime_error("no program to start");
    }
    std::vector<std::string> bound{"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
    bound.insert(bound.end(), command.begin(), command.end());
    const std::vector<char*> argv = pointersTo(bound);
    const std::vector<char*> envp = pointersTo(environment);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0 || pid <= 0) {
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error != 0 ? error : ECHILD));
    }
    return pid;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& displayName,
                           const std::vector<std::string>& environment)
{
    // A file in memory, with no name: nothing is left behind, however this
    // process ends. Only the program gets it, as its output.
    outputFd_ = memfd_create("fractal-output", MFD_CLOEXEC);
    if (outputFd_ < 0) {
        throw std::runtime_error(std::string("cannot make a file for a program's output: ") + std::strerror(errno));
    }
    try {
        FileActions actions;
        actions.outputTo(outputFd_);
        pid_ = spawn(command, actions, environmentWith(displayName, environment));
    } catch (...) {
        close(outputFd_);
        throw;
    }
    pidfd_ = openPidfd(pid_);
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        stopProcess(pid_, pidfd_);
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
    }
    close(outputFd_);
}

bool ChildProcess::running()
{
    if (pid_ <= 0) {
        return false;
    }
    if (!status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
    }
    return !status_;
}

std::optional<int> ChildProcess::waitForExit(Milliseconds timeout)
{
    if (running()) {
        endsBefore(pid_, pidfd_, Clock::now() + timeout);
        running(); // reaps it if it has ended
    }
    return status_;
}

std::string ChildProcess::output() const
{
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(outputFd_, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
}

bool exitedWith(const std::optional<int>& status, int code)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

bool endsWithin(pid_t pid, Milliseconds timeout)
{
    if (pid <= 0) {
        throw std::invalid_argument("no process to wait for: pid " + std::to_string(pid));
    }
    const int pidfd = openPidfd(pid);
    if (pidfd < 0) {
        if (errno == ESRCH) {
            return true;
        }
        throw std::runtime_error("cannot watch process " + std::to_string(pid) + ": " + std::strerror(errno));
    }
    const bool ended = readableBefore(pidfd, Clock::now() + timeout);
    close(pidfd);
    return ended;
}

namespace {

// A process's line in /proc (its `stat`); empty once it has ended, or for
// an entry of /proc that is not a process. Its name is in parentheses, and
// may hold any character, ')' too.
std::string statLine(const std::filesystem::path& process)
{
    std::ifstream file(process / "stat");
    std::string stat;
    if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos || stat.rfind(')') + 2 > stat.size()) {
        return {};
    }
    return stat;
}

// The fields of a stat line after the name: from the process's state on.
std::istringstream fieldsAfterName(const std::string& stat)
{
    return std::istringstream(stat.substr(stat.rfind(')') + 2));
}

} // namespace

std::vector<ProcessEntry> childrenOf(pid_t parent)
{
    std::vector<ProcessEntry> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = statLine(entry.path());
        if (stat.empty()) {
            continue; // not a process, or one that has just ended
        }
        std::istringstream fields = fieldsAfterName(stat);
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent && state != 'Z') {
            const std::size_t open = stat.find('(');
            children.push_back({static_cast<pid_t>(std::stol(entry.path().filename())),
                                stat.substr(open + 1, stat.rfind(')') - open - 1)});
        }
    }
    return children;
}

long cpuTicks(pid_t pid)
{
    const std::string stat = statLine("/proc/" + std::to_string(pid));
    if (stat.empty()) {
        return -1;
    }
    // From the state: ppid, pgrp, session, tty_nr, tpgid, flags and four
    // counts of page faults come before utime and stime.
    std::istringstream fields = fieldsAfterName(stat);
    std::string skipped;
    for (int i = 0; i < 11; ++i) {
        fields >> skipped;
    }
    long user = -1;
    long system = -1;
    fields >> user >> system;
    return fields ? user + system : -1;
}

namespace {

// A figure in KiB from a process's status in /proc ("VmRSS:", say); -1 once
// it has ended.
long statusKiB(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    long value = -1;
    while (status >> field) {
        if (field == name) {
            status >> value;
            break;
        }
    }
    return value;
}

} // namespace

long residentKiB(pid_t pid) { return statusKiB(pid, "VmRSS:"); }

long peakResidentKiB(pid_t pid) { return statusKiB(pid, "VmHWM:"); }
