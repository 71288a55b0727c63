#include "raster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

struct Point {
    double x;
    double y;
};

// True if the segment a-b passes through the open square |u| < 0.5,
// |v| < 0.5 (Liang-Barsky clipping).
bool crossesUnitSquare(Point a, Point b)
{
    double enter = 0.0;
    double leave = 1.0;
    const auto clip = [&enter, &leave](double start, double delta) {
        for (const double bound : {-0.5, 0.5}) {
            const double inward = bound < 0 ? delta : -delta; // > 0: moving into the slab
            const double gap = bound < 0 ? start - bound : bound - start;
            if (inward == 0.0) {
                if (gap <= 0.0) {
                    leave = -1.0;
                }
            } else if (inward > 0.0) {
                enter = std::max(enter, -gap / inward);
            } else {
                leave = std::min(leave, -gap / inward);
            }
        }
    };
    clip(a.x, b.x - a.x);
    clip(a.y, b.y - a.y);
    return enter < leave;
}

// OpenGL's diamond-exit rule: a segment lights a pixel when it passes
// through the diamond |x - cx| + |y - cy| < 1/2 around the pixel's centre and
// does not end inside it. In coordinates u = x + y, v = x - y the diamond is
// a square, so the test is a square clip.
bool exitsDiamond(Point a, Point b, double cx, double cy)
{
    const auto rotate = [cx, cy](Point p) { return Point{(p.x - cx) + (p.y - cy), (p.x - cx) - (p.y - cy)}; };
    const Point ra = rotate(a);
    const Point rb = rotate(b);
    const bool endsInside = std::abs(rb.x) < 0.5 && std::abs(rb.y) < 0.5;
    return !endsInside && crossesUnitSquare(ra, rb);
}

bool lit(const Image& image, int x, int y) { return image.at(x, y) != kBackground; }

bool litNear(const Image& image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height && lit(image, nx, ny)) {
                return true;
            }
        }
    }
    return false;
}

// Lights every pixel within one pixel of [x0, x1] x [y0, y1] (image rows
// counted from the bottom, as OpenGL counts them).
void lightAround(Image& image, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(0, y0 - 1); y <= std::min(image.height - 1, y1 + 1); ++y) {
        for (int x = std::max(0, x0 - 1); x <= std::min(image.width - 1, x1 + 1); ++x) {
            image.at(x, image.height - 1 - y) = kFigureColour;
        }
    }
}

// The pixels that the permitted mask widens by one pixel, each marked once
// however many fragments and segments lie there, so that widening costs a
// pass over the marks rather than one for every fragment. The frame
// reaches one pixel past the window on every side: a segment just outside
// still permits the window's edge pixels beside it.
class Marks {
public:
    Marks(int width, int height)
        : width_(width), height_(height),
          marked_(static_cast<std::size_t>(width + 2) * static_cast<std::size_t>(height + 2), false)
    {
    }

    // Marks [x0, x1] x [y0, y1], as far as it lies in the frame.
    void mark(int x0, int y0, int x1, int y1)
    {
        for (int y = std::max(-1, y0); y <= std::min(height_, y1); ++y) {
            for (int x = std::max(-1, x0); x <= std::min(width_, x1); ++x) {
                marked_[index(x, y)] = true;
            }
        }
    }

    // Lights every pixel of the image within one pixel of a mark.
    void widenInto(Image& image) const
    {
        for (int y = -1; y <= height_; ++y) {
            for (int x = -1; x <= width_; ++x) {
                if (marked_[index(x, y)]) {
                    lightAround(image, x, y, x, y);
                }
            }
        }
    }

private:
    std::size_t index(int x, int y) const
    {
        return (static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(width_ + 2)) +
               static_cast<std::size_t>(x + 1);
    }

    int width_;
    int height_;
    std::vector<bool> marked_;
};

} // namespace

ExpectedPicture expectedPicture(const std::vector<Vertex>& stream, int width, int height)
{
    ExpectedPicture expected{Image(width, height), Image(width, height), Image(width, height)};
    namespace world = expected::worldSquare;
    const double sx = width / (world::right - world::left);
    const double sy = height / (world::top - world::bottom);
    const auto toWindow = [&](const Vertex& v) { return Point{(v.x - world::left) * sx, (v.y - world::bottom) * sy}; };
    Marks permitted(width, height);
    std::vector<std::pair<int, int>> fragments;
    for (std::size_t i = 0; i + 1 < stream.size(); i += 2) {
        const Point a = toWindow(stream[i]);
        const Point b = toWindow(stream[i + 1]);
        // The pixels that the segment's bounding box covers. No other
        // pixel's diamond can hold a point of the segment: a point within
        // the diamond lies less than half a pixel from its centre in x and
        // in y, so inside the pixel itself.
        const int left = static_cast<int>(std::floor(std::min(a.x, b.x)));
        const int right = static_cast<int>(std::floor(std::max(a.x, b.x)));
        const int bottom = static_cast<int>(std::floor(std::min(a.y, b.y)));
        const int top = static_cast<int>(std::floor(std::max(a.y, b.y)));
        fragments.clear();
        for (int y = std::max(0, bottom); y <= std::min(height - 1, top); ++y) {
            for (int x = std::max(0, left); x <= std::min(width - 1, right); ++x) {
                if (exitsDiamond(a, b, x + 0.5, y + 0.5)) {
                    fragments.emplace_back(x, y);
                }
            }
        }
        for (const auto& [x, y] : fragments) {
            expected.diamondExit.at(x, height - 1 - y) = kFigureColour;
            permitted.mark(x, y, x, y);
            if (fragments.size() >= 2) {
                expected.required.at(x, height - 1 - y) = kFigureColour;
            }
        }
        if (fragments.size() <= 1) {
            // One fragment more or fewer than diamond-exit is allowed: such a
            // segment may light a pixel anywhere next to where it lies.
            permitted.mark(left, bottom, right, top);
        }
    }
    permitted.widenInto(expected.permitted);
    return expected;
}

bool RasterFit::withinAllowance() const
{
    // Measured on llvmpipe, softpipe and zink over lavapipe, at 500x500 and
    // 800x500: no stray and no missing pixel, so none is allowed.
    return lit > 0 && otherColours == 0 && stray == 0 && missing == 0;
}

std::string RasterFit::describe() const
{
    std::ostringstream text;
    text << lit << " pixels lit (" << rasterised << " by the diamond-exit rule), " << stray << " stray, " << missing
         << " of " << required << " required ones missing, " << otherColours << " in other colours";
    return text.str();
}

namespace {

// Counts one pixel of the picture into the fit.
void tally(RasterFit& fit, const Image& picture, const ExpectedPicture& expected, int x, int y)
{
    const Rgb& pixel = picture.at(x, y);
    fit.otherColours += pixel == kBackground || pixel == kFigureColour ? 0U : 1U;
    if (lit(picture, x, y)) {
        ++fit.lit;
        fit.stray += lit(expected.permitted, x, y) ? 0U : 1U;
    }
    fit.rasterised += lit(expected.diamondExit, x, y) ? 1U : 0U;
    if (lit(expected.required, x, y)) {
        ++fit.required;
        fit.missing += litNear(picture, x, y) ? 0U : 1U;
    }
}

} // namespace

RasterFit fitToRaster(const Image& picture, const ExpectedPicture& expected)
{
    RasterFit fit;
    if (picture.width != expected.diamondExit.width || picture.height != expected.diamondExit.height) {
        fit.missing = fit.required = 1; // nothing of the expected size: all missing
        return fit;
    }
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            tally(fit, picture, expected, x, y);
        }
    }
    return fit;
}

const ExpectedPicture& expectedFigure(int width, int height)
{
    static const std::vector<Vertex> stream = drawPlainly();
    static std::map<std::pair<int, int>, ExpectedPicture> computed;
    auto found = computed.find({width, height});
    if (found == computed.end()) {
        found = computed.emplace(std::pair{width, height}, expectedPicture(stream, width, height)).first;
    }
    return found->second;
}
