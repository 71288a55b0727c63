#include "x_session.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

void PrivateXServer::readEvents(Milliseconds timeout, int stop)
{
    if (XPending(display_) == 0 && firstReadable({ConnectionNumber(display_), stop}, Clock::now() + timeout) != 0) {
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

WindowId PrivateXServer::findWindow(const std::string& wanted, Milliseconds timeout, int stop)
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
                                     Milliseconds timeout, Milliseconds redrawTimeout)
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

void PrivateXServer::movePointer(WindowId window, int x, int y)
{
    const WindowGeometry g = geometry(window);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + x, g.y + y, CurrentTime);
    XSync(display_, False);
}

void PrivateXServer::pressKey(WindowId window, KeySym key)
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

void PrivateXServer::pressFocusedKey(KeySym key)
{
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (code == 0) {
        throw std::runtime_error("no key for keysym " + std::to_string(key));
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

void PrivateXServer::giveFocus(WindowId window)
{
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void PrivateXServer::resize(WindowId window, int width, int height)
{
    redrawnFrom_ = NextRequest(display_);
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void PrivateXServer::hideAndShow(WindowId window)
{
    XUnmapWindow(display_, window);
    XSync(display_, False);
    // What the server paints where the window was hidden is not a redraw.
    redrawnFrom_ = NextRequest(display_);
    XMapWindow(display_, window);
    XSync(display_, False);
}

void PrivateXServer::sendDeleteWindow(WindowId window)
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
