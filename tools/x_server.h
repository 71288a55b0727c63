#pragma once

// A private X server (Xvfb) and this process's connection to it: its
// windows found and asked about, their pictures read, and the server's
// reports of what is drawn on its screen. What users and window managers do
// to a window is in x_actions.h, the wait for a window's picture in
// picture_wait.h. Xlib stays out of these headers: its macros (None, Bool,
// Status) clash with GoogleTest and ordinary C++ names.

#include "image.h"
#include "processes.h"

#include <optional>
#include <string>
#include <vector>

using WindowId = unsigned long; // an X window; 0 for none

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

// A rectangle of the screen drawn in, and the number of the last request of
// this connection that the server had handled by then.
struct DrawnArea {
    int x;
    int y;
    int width;
    int height;
    unsigned long serial;
};

// A private X server without a screen (Xvfb) on a display number it picks
// itself, and this process's connection to it. Stopped on destruction, and
// ends with this process however it ends. What only asks the server (a
// window's title, size or picture) is const; what changes what it holds or
// waits on its reports is not.
//
// Everything drawn on the screen and every window made, mapped or named is
// reported from the moment it starts, before any program can draw or show
// a window: the waits wait for those reports.
class PrivateXServer {
public:
    static constexpr ScreenSize kScreen{1280, 1024};

    explicit PrivateXServer(ScreenSize screen = kScreen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& name() const { return name_; } // such as ":1"
    // The connection, for the actions that change what the server holds
    // (x_actions.cpp): not const, as they are not.
    struct _XDisplay* connection() { return display_; } // NOLINT(bugprone-reserved-identifier): Xlib's name

    // The shown top-level window with this title, or none if none appears
    // in time or `stop` (a file descriptor such as ChildProcess::endedFd())
    // becomes readable first: the program that would show it has ended.
    struct FoundWindow {
        WindowId window; // 0 for none
        bool stopped;    // `stop` ended the wait
    };
    FoundWindow findWindow(const std::string& wanted, Milliseconds timeout, int stop = -1);
    // A window's place in its parent (the screen, without a window
    // manager) and its size; all zero once it is gone.
    WindowGeometry geometry(WindowId window) const;
    // Where the window's top left pixel lies on the screen, as the server's
    // reports of drawing place it.
    struct Point {
        int x;
        int y;
    };
    Point screenPosition(WindowId window) const;
    std::string title(WindowId window) const;
    // The window's contents as the server holds them; an empty picture
    // (width 0) once the window is gone.
    Image capture(WindowId window) const;

    // What the server has reported drawn since the last call, waiting until
    // `deadline` for a report if none has come yet.
    std::vector<DrawnArea> takeDrawn(Clock::time_point deadline);
    // The first request of the last resize or exposure that this
    // connection made: what is drawn after it is drawn for it.
    unsigned long redrawnFrom() const { return redrawnFrom_; }
    // Notes that the next request asks for a redraw (a resize, an exposure).
    void expectRedrawAfterNextRequest();

private:
    // Reads what the server has reported, waiting until `deadline` for the
    // first report unless `stop` becomes readable first.
    void readEvents(Clock::time_point deadline, int stop);

    std::optional<ChildProcess> xvfb_;
    std::string name_;
    struct _XDisplay* display_ = nullptr; // NOLINT(bugprone-reserved-identifier): Xlib's name for Display
    int damageEvent_ = 0;                 // the DAMAGE extension's event number
    std::vector<DrawnArea> drawn_;        // reported, not yet taken
    unsigned long redrawnFrom_ = 0;
};
