#include "picture_wait.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The pixels of a window that have been drawn in, to tell when a whole
// redraw has landed.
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

// What the server reports drawn in one window: whether anything is, and
// which of its pixels have been redrawn since the last resize or exposure.
class RedrawWatch {
public:
    RedrawWatch(PrivateXServer& server, WindowId window) : server_(server), window_(window) {}

    // Waits until something is drawn in the window, or the window is gone
    // (a capture then says so); false once `deadline` passes first.
    bool drawnInBefore(Clock::time_point deadline)
    {
        do {
            if (take(deadline)) {
                return true;
            }
        } while (Clock::now() < deadline);
        return false;
    }

    // Whether a whole redraw has landed since this last said so.
    bool wholeRedraw()
    {
        const bool whole = redrawn_.whole();
        if (whole) {
            redrawn_.reset(size_.width, size_.height);
        }
        return whole;
    }

private:
    // Takes the server's reports, waiting until `deadline` for one; true if
    // any fell in the window, or it is gone.
    bool take(Clock::time_point deadline)
    {
        const std::vector<DrawnArea> drawn = server_.takeDrawn(deadline);
        const WindowGeometry g = server_.geometry(window_);
        if (g.width == 0) {
            return true;
        }
        const PrivateXServer::Point at = server_.screenPosition(window_);
        if (g.width != size_.width || g.height != size_.height || at.x != at_.x || at.y != at_.y) {
            size_ = g;
            at_ = at;
            redrawn_.reset(g.width, g.height);
        }
        bool inside = false;
        for (const DrawnArea& d : drawn) {
            const int x0 = d.x - at_.x;
            const int y0 = d.y - at_.y;
            if (x0 >= size_.width || y0 >= size_.height || x0 + d.width <= 0 || y0 + d.height <= 0) {
                continue;
            }
            inside = true;
            if (d.serial >= server_.redrawnFrom()) {
                redrawn_.mark(x0, y0, x0 + d.width, y0 + d.height);
            }
        }
        return inside;
    }

    PrivateXServer& server_;
    WindowId window_;
    WindowGeometry size_{};
    PrivateXServer::Point at_{0, 0};
    Coverage redrawn_;
};

} // namespace

std::string describe(PictureEnd end)
{
    switch (end) {
    case PictureEnd::Accepted:
        return "the picture was accepted";
    case PictureEnd::WindowGone:
        return "the window went away";
    case PictureEnd::RedrawRefused:
        return "a whole redraw of the window was refused and nothing more was drawn in time";
    case PictureEnd::TimedOut:
        break;
    }
    return "the wait reached its limit";
}

PictureWait waitForPicture(PrivateXServer& server, WindowId window, const std::function<bool(const Image&)>& accepts,
                           Milliseconds timeout, Milliseconds redrawTimeout, const std::function<long()>& work)
{
    const auto deadline = Clock::now() + timeout;
    auto giveUp = deadline;
    bool refused = false; // whether giveUp is a refused redraw's
    long workSoFar = 0;   // the program's work when giveUp was set
    // Gives up at most `redrawTimeout` from now: only another redraw, or a
    // program still at work, can still bring the picture.
    const auto soon = [&] {
        giveUp = std::min(deadline, Clock::now() + redrawTimeout);
        refused = giveUp < deadline;
        workSoFar = work();
    };
    RedrawWatch watch(server, window);
    watch.drawnInBefore(Clock::now()); // what was reported before the wait began
    PictureWait wait{server.capture(window), PictureEnd::Accepted};
    while (!accepts(wait.picture)) {
        if (wait.picture.width == 0) {
            wait.end = PictureEnd::WindowGone;
            return wait;
        }
        if (watch.wholeRedraw()) {
            soon(); // a whole redraw that is not the picture
        }
        if (!watch.drawnInBefore(giveUp)) {
            if (refused && work() > workSoFar) {
                soon(); // nothing drawn, but the program is still at work
                continue;
            }
            wait.end = refused ? PictureEnd::RedrawRefused : PictureEnd::TimedOut;
            return wait;
        }
        wait.picture = server.capture(window);
    }
    return wait;
}
