#include "x_session.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void sleepFor(Milliseconds duration) { std::this_thread::sleep_for(duration); }

// Milliseconds from now until `deadline`, none if it has passed, for poll()
// (which takes an int: no wait here is longer than a day).
int millisecondsUntil(Clock::time_point deadline)
{
    constexpr Milliseconds::rep kDay = 24LL * 3600 * 1000;
    const Milliseconds::rep left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<Milliseconds::rep>(left, 0, kDay));
}

// Whether `fd` becomes readable before `deadline`; false at once for -1.
bool readableBefore(int fd, Clock::time_point deadline)
{
    if (fd < 0) {
        return false;
    }
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int result = poll(&ready, 1, millisecondsUntil(deadline));
        if (result >= 0 || errno != EINTR) {
            return result > 0;
        }
    }
}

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
            sleepFor(Milliseconds(10));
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

// Reads the display number that Xvfb writes to -displayfd once it is ready.
std::string readDisplayNumber(int fd)
{
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (readableBefore(fd, deadline)) {
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            break; // Xvfb ended before it was ready
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
    throw std::runtime_error("Xvfb did not start");
}

// This process's environment with DISPLAY set to `displayName`, or without
// DISPLAY when it is empty.
std::vector<std::string> environmentWithDisplay(const std::string& displayName)
{
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) {
            out.emplace_back(*entry);
        }
    }
    if (!displayName.empty()) {
        out.push_back("DISPLAY=" + displayName);
    }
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

    // Standard output and error both go to `path`.
    void outputTo(const char* path)
    {
        check(posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, path, O_WRONLY | O_APPEND, 0));
        check(posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO));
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

// Whether `program` names an executable file, directly (with a slash) or
// through the PATH, as exec would find it.
bool executable(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Starts `command` (looked up on the PATH) with the given environment and
// file actions; returns its pid, or throws an error that names the program.
// The program ends when this process does, however it ends (a crash,
// SIGKILL, a test runner's timeout): setpriv (util-linux) asks the kernel to
// send it SIGKILL when its parent dies, and then becomes it.
pid_t spawn(const std::vector<std::string>& command, const FileActions& actions,
            const std::vector<std::string>& environment)
{
    if (command.empty()) {
        throw std::runtime_error("no program to start");
    }
    if (!executable(command[0])) {
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(ENOENT));
    }
    std::vector<std::string> bound{"setpriv", "--pdeathsig", "KILL", "--"};
    bound.insert(bound.end(), command.begin(), command.end());
    const std::vector<char*> argv = pointersTo(bound);
    const std::vector<char*> envp = pointersTo(environment);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0 || pid <= 0) {
        throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error != 0 ? error : ECHILD));
    }
    return pid;
}

// One colour channel of an X pixel, scaled to 8 bits through the visual's mask.
class Channel {
public:
    explicit Channel(unsigned long mask) : mask_(mask)
    {
        while (mask_ != 0 && (mask_ & 1UL) == 0) {
            mask_ >>= 1U;
            ++shift_;
        }
    }
    std::uint8_t operator()(unsigned long pixel) const
    {
        const unsigned long value = (pixel >> shift_) & mask_;
        return static_cast<std::uint8_t>(mask_ == 0xFFUL ? value : (value * 255UL) / (mask_ == 0 ? 1UL : mask_));
    }

private:
    unsigned long mask_;
    unsigned shift_ = 0;
};

// Xlib's default handler ends the process on any protocol error, such as
// reading a window that the program under test has just destroyed. The
// calls that matter report failure by their result instead.
int ignoreXError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

} // namespace

PrivateXServer::PrivateXServer(ScreenSize screen)
{
    XSetErrorHandler(ignoreXError);
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno));
    }
    // Xvfb writes its display number to the pipe's write end, which it
    // inherits; the read end stays here.
    try {
        FileActions actions;
        actions.outputTo("/dev/null");
        actions.close(fds[0]);
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
        pid_ =
            spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
                  actions, environmentWithDisplay(""));
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(fds[1]);
    pidfd_ = openPidfd(pid_);
    const auto fail = [this](const std::string& why) {
        stopProcess(pid_, pidfd_);
        if (pidfd_ >= 0) {
            close(pidfd_);
        }
        throw std::runtime_error(why);
    };
    try {
        name_ = ":" + readDisplayNumber(fds[0]);
    } catch (const std::exception& error) {
        close(fds[0]);
        fail(error.what());
    }
    close(fds[0]);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        fail("cannot connect to Xvfb on " + name_);
    }
    // Everything drawn on the screen from now on is reported, windows that
    // programs will make included, and every window made or mapped, so that
    // no program can draw or show its window before the waits can see it.
    int damageError = 0;
    if (XDamageQueryExtension(display_, &damageEvent_, &damageError) == 0) {
        XCloseDisplay(display_);
        fail("Xvfb on " + name_ + " lacks the DAMAGE extension, which the waits for pictures need");
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
    XSync(display_, False);
    // The report of the whole screen that a new watch begins with.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

PrivateXServer::~PrivateXServer()
{
    XCloseDisplay(display_);
    stopProcess(pid_, pidfd_);
    if (pidfd_ >= 0) {
        close(pidfd_);
    }
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& displayName)
{
    char outputTemplate[] = "/tmp/fractal-output-XXXXXX";
    const int outputFd = mkstemp(outputTemplate);
    if (outputFd < 0) {
        throw std::runtime_error(std::string("cannot create an output file: ") + std::strerror(errno));
    }
    close(outputFd);
    outputPath_ = outputTemplate;
    try {
        FileActions actions;
        actions.outputTo(outputPath_.c_str());
        pid_ = spawn(command, actions, environmentWithDisplay(displayName));
    } catch (...) {
        unlink(outputPath_.c_str());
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
    unlink(outputPath_.c_str());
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
    std::ifstream file(outputPath_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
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

std::string PrivateXServer::title(WindowId window) const
{
    char* fetched = nullptr;
    std::string text;
    if (XFetchName(display_, window, &fetched) != 0 && fetched != nullptr) {
        text = fetched;
        XFree(fetched);
    }
    return text;
}

void PrivateXServer::readEvents(Milliseconds timeout, int stop) const
{
    if (XPending(display_) == 0) {
        pollfd ready[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop, POLLIN, 0}};
        const int limit = millisecondsUntil(Clock::now() + timeout);
        int result = 0;
        do {
            result = poll(ready, stop >= 0 ? 2 : 1, limit);
        } while (result < 0 && errno == EINTR);
        if (result <= 0 || (ready[0].revents & POLLIN) == 0) {
            return;
        }
    }
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == damageEvent_ + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            drawn_.push_back({damage.area.x, damage.area.y, damage.area.width, damage.area.height, damage.serial});
        } else if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display_)) {
            // A new top-level window: its title, which may come after it is
            // mapped, is reported too.
            XSelectInput(display_, event.xcreatewindow.window, PropertyChangeMask);
        }
    }
}

WindowId PrivateXServer::findWindow(const std::string& wanted, Milliseconds timeout, int stop) const
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        WindowId found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes{};
                XGetWindowAttributes(display_, children[i], &attributes);
                if (attributes.map_state == IsViewable && title(children[i]) == wanted) {
                    found = children[i];
                }
            }
            XFree(children);
        }
        if (found != 0 || Clock::now() >= deadline || readableBefore(stop, Clock::now())) {
            return found;
        }
        // Until a window is made, mapped or named, or the wait must end.
        readEvents(std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()), stop);
    }
}

WindowGeometry PrivateXServer::geometry(WindowId window) const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

Image PrivateXServer::capture(WindowId window) const
{
    const WindowGeometry g = geometry(window);
    XImage* ximage = XGetImage(display_, window, 0, 0, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                               AllPlanes, ZPixmap);
    if (ximage == nullptr) {
        return {}; // the window is gone
    }
    const Channel red(ximage->red_mask);
    const Channel green(ximage->green_mask);
    const Channel blue(ximage->blue_mask);
    // 32-bit pixels in this machine's byte order are read directly: much
    // faster than XGetPixel, which matters when a wait captures the window
    // at each redraw.
    const std::uint32_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    const bool direct = ximage->bits_per_pixel == 32 && ximage->byte_order == (littleEndian ? LSBFirst : MSBFirst);
    Image image(g.width, g.height);
    for (int y = 0; y < g.height; ++y) {
        const char* row = ximage->data + (static_cast<std::ptrdiff_t>(y) * ximage->bytes_per_line);
        for (int x = 0; x < g.width; ++x) {
            std::uint32_t word = 0;
            if (direct) {
                std::memcpy(&word, row + (4 * static_cast<std::ptrdiff_t>(x)), sizeof word);
            }
            const unsigned long pixel = direct ? word : XGetPixel(ximage, x, y);
            image.at(x, y) = {red(pixel), green(pixel), blue(pixel)};
        }
    }
    XDestroyImage(ximage);
    return image;
}

namespace {

// The pixels of a window that have been drawn in, to tell when a whole
// redraw has landed (a driver may send one in strips).
class Coverage {
public:
    void reset(int width, int height)
    {
        width_ = width;
        height_ = height;
        drawn_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        count_ = 0;
    }
    // Marks the window's pixels from (x0, y0) up to (x1, y1), clipped.
    void mark(int x0, int y0, int x1, int y1)
    {
        for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
                std::uint8_t& pixel = drawn_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)) +
                                             static_cast<std::size_t>(x)];
                count_ += pixel == 0 ? 1 : 0;
                pixel = 1;
            }
        }
    }
    bool whole() const { return count_ > 0 && count_ == drawn_.size(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> drawn_; // 1 where drawn
    std::size_t count_ = 0;
};

} // namespace

Image PrivateXServer::waitForPicture(WindowId window, const std::function<bool(const Image&)>& accepts,
                                     Milliseconds timeout, Milliseconds redrawTimeout) const
{
    const auto deadline = Clock::now() + timeout;
    auto giveUp = deadline;
    Coverage redrawn;
    int left = 0;
    int top = 0;
    WindowGeometry size{};
    // Moves what the server has reported drawn into the window's coverage;
    // true if any of it fell in the window.
    const auto account = [&] {
        Window child = 0;
        int x = 0;
        int y = 0;
        const WindowGeometry g = geometry(window);
        if (g.width == 0) {
            drawn_.clear();
            return true; // the window is gone: the capture will say so
        }
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        if (g.width != size.width || g.height != size.height || x != left || y != top) {
            size = g;
            left = x;
            top = y;
            redrawn.reset(g.width, g.height);
        }
        bool inside = false;
        for (const Drawn& d : drawn_) {
            const int x0 = d.x - left;
            const int y0 = d.y - top;
            if (x0 >= size.width || y0 >= size.height || x0 + d.width <= 0 || y0 + d.height <= 0) {
                continue;
            }
            inside = true;
            if (d.serial >= redrawnFrom_) {
                redrawn.mark(x0, y0, x0 + d.width, y0 + d.height);
            }
        }
        drawn_.clear();
        return inside;
    };
    readEvents(Milliseconds(0), -1);
    account();
    Image picture = capture(window);
    while (!accepts(picture) && picture.width > 0) {
        if (redrawn.whole()) {
            // A whole redraw that is not the picture: only another redraw,
            // soon, can still bring it.
            giveUp = std::min(deadline, Clock::now() + redrawTimeout);
            redrawn.reset(size.width, size.height);
        }
        bool drawnIn = false;
        while (!drawnIn) {
            if (Clock::now() >= giveUp) {
                return picture;
            }
            readEvents(std::chrono::duration_cast<Milliseconds>(giveUp - Clock::now()), -1);
            drawnIn = account();
        }
        picture = capture(window);
    }
    return picture;
}

void PrivateXServer::movePointer(WindowId window, int x, int y) const
{
    const WindowGeometry g = geometry(window);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + x, g.y + y, CurrentTime);
    XSync(display_, False);
}

void PrivateXServer::pressKey(WindowId window, KeySym key) const
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int buttons = 0;
    const WindowGeometry g = geometry(window);
    const bool inside = XQueryPointer(display_, window, &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0 &&
                        x >= 0 && y >= 0 && x < g.width && y < g.height;
    if (!inside) {
        movePointer(window, g.width / 2, g.height / 2);
    }
    pressFocusedKey(key);
}

void PrivateXServer::pressFocusedKey(KeySym key) const
{
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (code == 0) {
        throw std::runtime_error("no key for keysym " + std::to_string(key));
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

void PrivateXServer::giveFocus(WindowId window) const
{
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void PrivateXServer::resize(WindowId window, int width, int height) const
{
    redrawnFrom_ = NextRequest(display_);
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void PrivateXServer::hideAndShow(WindowId window) const
{
    XUnmapWindow(display_, window);
    XSync(display_, False);
    // What the server paints where the window was hidden is not a redraw.
    redrawnFrom_ = NextRequest(display_);
    XMapWindow(display_, window);
    XSync(display_, False);
}

void PrivateXServer::sendDeleteWindow(WindowId window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

std::string PrivateXServer::renderer() const
{
    int attributes[] = {GLX_RGBA, None};
    XVisualInfo* visual = glXChooseVisual(display_, DefaultScreen(display_), attributes);
    if (visual == nullptr) {
        throw std::runtime_error("no OpenGL visual on this display");
    }
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display_, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display_, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap, &windowAttributes);
    GLXContext context = glXCreateContext(display_, visual, nullptr, True);
    glXMakeCurrent(display_, window, context);
    const std::string rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, context);
    XDestroyWindow(display_, window);
    XFreeColormap(display_, windowAttributes.colormap);
    XFree(visual);
    return rendererName + " | " + version;
}

std::string PrivateXServer::rendererIdentity() const
{
    const std::string full = renderer(); // "llvmpipe (LLVM 15.0.6, 256 bits) | 4.5 (...) Mesa 22.3.6-1+deb12u1"
    std::string driver = full.substr(0, full.find_first_of(" |"));
    const std::size_t mesa = full.find("Mesa ");
    if (mesa == std::string::npos) {
        return driver;
    }
    const std::size_t version = mesa + 5;
    const std::size_t end = full.find_first_not_of("0123456789.", version);
    return driver + " Mesa " + full.substr(version, end == std::string::npos ? std::string::npos : end - version);
}
