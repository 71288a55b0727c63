#pragma once

// The wait for a window's picture: captured each time something is drawn
// in it, until the caller accepts it, and given up in seconds once the
// window has been redrawn whole and refused.

#include "x_server.h"

#include <cstdint>
#include <functional>
#include <string>

// How a wait for a window's picture ended.
enum class PictureEnd : std::uint8_t {
    Accepted,      // the caller accepted the picture
    WindowGone,    // the window went away: its program has ended
    RedrawRefused, // a whole redraw was refused, and nothing more was drawn within the redraw limit
    TimedOut,      // the wait's own limit came first
};
// What an end means, for a failure message.
std::string describe(PictureEnd end);

struct PictureWait {
    Image picture; // the last capture; empty (width 0) once the window is gone
    PictureEnd end;
};

// Captures the window now and again each time something is drawn in it,
// until `accepts` holds for its picture; gives the last capture and why the
// wait ended. It gives up once the window is gone (its program has ended)
// or `timeout` passes, and also once a whole redraw of the window (drawn
// since the last resize or exposure that this process made, x_actions.h)
// is refused and, within `redrawTimeout`, nothing more is drawn in it and
// its program does no work (`work`: what it has done so far, its processor
// time): a wrong picture fails in seconds, not at the limit that a slow
// first picture needs, while a program still drawing on a busy machine
// (a driver that shows a redraw only once it is whole, say) is waited for.
// A driver may send one redraw in strips: whole means every pixel of the
// window drawn in.
PictureWait waitForPicture(PrivateXServer& server, WindowId window, const std::function<bool(const Image&)>& accepts,
                           Milliseconds timeout, Milliseconds redrawTimeout, const std::function<long()>& work);
