// Loaded into the program under test (LD_PRELOAD) by the stress test: tells
// how many bytes the program's heap holds in use, as glibc counts them
// (mallinfo2: the arenas' chunks in use and the blocks mapped on their
// own), apart from what the allocator keeps free. A program's resident
// memory cannot tell the two apart: freed memory in the middle of the heap
// stays resident, and the driver frees tens of megabytes of it as the
// window shrinks.
//
// With FRACTAL_HEAP_PROBE naming a Unix socket's path, a thread of its own
// listens there and, to each connection, writes the figure in decimal, a
// line, and closes it. Without it, it does nothing.

#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Each connection gets the heap's use at the moment it is accepted.
[[noreturn]] void answer(int listening)
{
    for (;;) {
        const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        const struct mallinfo2 heap = mallinfo2();
        char line[32];
        const int length = std::snprintf(line, sizeof line, "%zu\n", heap.uordblks + heap.hblkhd);
        if (length > 0 && write(connection, line, static_cast<std::size_t>(length)) < 0) {
            std::perror("heap probe: write");
        }
        close(connection);
    }
}

// Runs as the program is loaded, before its main.
__attribute__((constructor)) void startProbe()
{
    const char* path = std::getenv("FRACTAL_HEAP_PROBE");
    if (path == nullptr) {
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) {
        std::fprintf(stderr, "heap probe: the socket's path is too long: %s\n", path);
        return;
    }
    std::memcpy(address.sun_path, path, length + 1);
    // A program that started the one under test (setpriv, which becomes it)
    // loaded the probe before it, and left its socket's name behind.
    unlink(path);
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) {
        std::perror("heap probe: no socket");
        return;
    }
    if (bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening, 4) != 0) {
        std::perror("heap probe: cannot listen");
        close(listening);
        return;
    }
    std::thread(answer, listening).detach();
    // cppcheck-suppress resourceLeak ; the thread keeps the socket for the program's life
}

} // namespace
