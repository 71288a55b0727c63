#pragma once

// Drives programs in a private X server. Xlib stays out of this header: its
// macros (None, Bool, Status) clash with GoogleTest and ordinary C++ names.

#include "image.h"
#include "processes.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using WindowId = unsigned long; // an X window; 0 for none
using KeySym = unsigned long;   // XK_ values from <X11/keysym.h>

struct ScreenSize {
    int width;
    int height;
};

struct WindowGeometry {
    int x;
    int y;
    int width;
    int height;
};

// A private X server without a screen (Xvfb) on a display number it picks
// itself, and the test's own client connection to it: its windows, their
// pictures, and input to them. Stopped on destruction, and ends with this
// process however it ends. What asks the server (a window's title, size or
// picture) is const; what changes it (input, a resize) or waits on its
// reports is not.
//
// The waits here wait for what the server reports: a window created,
// mapped or named, and anything drawn anywhere on the screen (the DAMAGE
// extension, watched from before any program starts).
class PrivateXServer {
public:
    static constexpr ScreenSize kScreen{1280, 1024};

    explicit PrivateXServer(ScreenSize screen = kScreen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& name() const { return name_; } // such as ":1"

    // The shown top-level window with this title, or 0 if none appears in
    // time or `stop` (a file descriptor such as ChildProcess::endedFd())
    // becomes readable first: the program that would show it has ended.
    WindowId findWindow(const std::string& wanted, Milliseconds timeout, int stop = -1);
    WindowGeometry geometry(WindowId window) const;
    std::string title(WindowId window) const;

    // The window's contents as the server holds them; an empty picture
    // (width 0) once the window is gone.
    Image capture(WindowId window) const;
    // Captures the window now and again each time something is drawn in it,
    // until `accepts` holds for its picture; returns the last capture. It
    // gives up, returning a picture that `accepts` refuses, once the window
    // is gone (its program has ended) or `timeout` passes, and also once a
    // whole redraw of the window (drawn since the last resize or exposure
    // that this server made) is refused and nothing more is drawn in it
    // within `redrawTimeout`: a wrong picture fails in seconds, not at the
    // limit that a slow first picture needs.
    Image waitForPicture(WindowId window, const std::function<bool(const Image&)>& accepts, Milliseconds timeout,
                         Milliseconds redrawTimeout);

    // Input through the XTEST extension, as from a real pointer and keyboard.
    // With no window manager to give a window the keyboard focus, keys go to
    // the window under the pointer: pressKey moves the pointer into `window`
    // first (to its centre) unless it is already there. Once a window has
    // been given the focus, as a window manager gives it on a click, keys
    // pressed with pressFocusedKey reach it wherever the pointer is.
    void movePointer(WindowId window, int x, int y);
    void pressKey(WindowId window, KeySym key);
    void giveFocus(WindowId window);
    void pressFocusedKey(KeySym key);

    // What a window manager or a user would do to the window. A redraw that
    // waitForPicture counts as whole is one drawn after the last of these.
    void resize(WindowId window, int width, int height);
    void hideAndShow(WindowId window);      // makes the server ask for a redraw
    void sendDeleteWindow(WindowId window); // as a close button does

    // GL_RENDERER and GL_VERSION of a context on this server, on one line.
    std::string renderer() const;
    // The driver (the renderer's first word) and the Mesa version, without a
    // distribution's revision: "llvmpipe Mesa 22.3.6". What draws pictures
    // the same way, bit for bit.
    std::string rendererIdentity() const;

private:
    // A rectangle of the screen drawn in, and the number of the last request
    // of this client's that the server had handled by then.
    struct Drawn {
        int x;
        int y;
        int width;
        int height;
        unsigned long serial;
    };
    // Reads what the server has reported, waiting up to `timeout` for the
    // first report unless `stop` becomes readable first. What was drawn is
    // kept in drawn_ for waitForPicture.
    void readEvents(Milliseconds timeout, int stop);

    std::optional<ChildProcess> xvfb_;
    std::string name_;
    struct _XDisplay* display_ = nullptr; // NOLINT(bugprone-reserved-identifier): Xlib's name for Display
    int damageEvent_ = 0;                 // the DAMAGE extension's event number
    // What the server reported and no wait has used yet, and the first
    // request after the last resize or exposure made here.
    std::vector<Drawn> drawn_;
    unsigned long redrawnFrom_ = 0;
};
