#include "x_server.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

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
    // inherits; the read end stays here alone.
    try {
        if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("cannot keep the pipe from Xvfb: ") + std::strerror(errno));
        }
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
        xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                                               "-nolisten", "tcp", "-noreset"},
                      "");
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(fds[1]);
    // From here a failure stops Xvfb with xvfb_.
    try {
        name_ = ":" + readDisplayNumber(fds[0]);
    } catch (const std::exception& error) {
        close(fds[0]);
        throw std::runtime_error(std::string(error.what()) + "; it said: " + xvfb_->output());
    }
    close(fds[0]);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to Xvfb on " + name_);
    }
    // Everything drawn on the screen from now on is reported, windows that
    // programs will make included, and every window made or mapped, so that
    // no program can draw or show its window before the waits can see it.
    int damageError = 0;
    if (XDamageQueryExtension(display_, &damageEvent_, &damageError) == 0) {
        XCloseDisplay(display_);
        throw std::runtime_error("Xvfb on " + name_ + " lacks the DAMAGE extension, which the waits for pictures need");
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

PrivateXServer::~PrivateXServer() { XCloseDisplay(display_); } // then xvfb_ stops Xvfb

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

void PrivateXServer::readEvents(Clock::time_point deadline, int stop)
{
    if (XPending(display_) == 0 && firstReadable({ConnectionNumber(display_), stop}, deadline) != 0) {
        return; // nothing reported in time, or `stop` came first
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

PrivateXServer::FoundWindow PrivateXServer::findWindow(const std::string& wanted, Milliseconds timeout, int stop)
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
        if (found != 0 || Clock::now() >= deadline) {
            return {found, false};
        }
        if (readableBefore(stop, Clock::now())) {
            return {0, true};
        }
        // Until a window is made, mapped or named, or the wait must end.
        readEvents(deadline, stop);
    }
}

WindowGeometry PrivateXServer::geometry(WindowId window) const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

PrivateXServer::Point PrivateXServer::screenPosition(WindowId window) const
{
    Window child = 0;
    Point position{0, 0};
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &position.x, &position.y, &child);
    return position;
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

std::vector<DrawnArea> PrivateXServer::takeDrawn(Clock::time_point deadline)
{
    if (drawn_.empty()) {
        readEvents(deadline, -1);
    }
    std::vector<DrawnArea> taken;
    taken.swap(drawn_);
    return taken;
}

void PrivateXServer::expectRedrawAfterNextRequest() { redrawnFrom_ = NextRequest(display_); }
