#include "heap_use.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

HeapProbe::HeapProbe()
{
    std::string folder = (std::filesystem::temp_directory_path() / "fractal-heap-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error(std::string("cannot make a folder for the heap probe: ") + std::strerror(errno));
    }
    folder_ = folder;
    socket_ = folder_ + "/probe";
}

HeapProbe::~HeapProbe()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> HeapProbe::environment() const
{
    // LD_PRELOAD splits its list at spaces, which a checkout's path may
    // have: it names the library alone, found in its folder as the dynamic
    // linker finds any (LD_LIBRARY_PATH splits at colons only).
    const std::filesystem::path library(HEAP_PROBE_PATH);
    std::string libraries = library.parent_path().string();
    if (const char* others = std::getenv("LD_LIBRARY_PATH")) {
        libraries += std::string(":") + others;
    }
    return {"LD_PRELOAD=" + library.filename().string(), "LD_LIBRARY_PATH=" + libraries,
            "FRACTAL_HEAP_PROBE=" + socket_};
}

long HeapProbe::inUseKiB() const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // The probe answers at once; a program that has stopped answering at all
    // is given 10 s.
    const timeval limit{10, 0};
    std::string answer;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        char chunk[64];
        for (ssize_t got = 0; (got = read(fd, chunk, sizeof chunk)) != 0;) {
            if (got < 0 && errno != EINTR) {
                break;
            }
            if (got > 0) {
                answer.append(chunk, static_cast<std::size_t>(got));
            }
        }
    }
    close(fd);
    if (answer.empty() || answer.back() != '\n') {
        return -1;
    }
    return static_cast<long>(std::strtoull(answer.c_str(), nullptr, 10) / 1024);
}
