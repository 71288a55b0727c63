// The committed reference pictures are what the end-to-end tests compare the
// real window with. Here they are checked against an independent software
// rasterisation of the recorded vertex stream, so that a reference made from
// a wrong figure cannot pass unnoticed.

#include "image.h"
#include "vertex_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// Draws the stream as GL_LINES: the world square 0..100 maps onto the
// window with y up, as the program's projection and the default viewport do.
Image rasterise(const std::vector<Vertex>& stream, int width, int height)
{
    Image image(width, height);
    const double sx = width / 100.0;
    const double sy = height / 100.0;
    for (std::size_t i = 0; i + 1 < stream.size(); i += 2) {
        const Point a{stream[i].x * sx, stream[i].y * sy};
        const Point b{stream[i + 1].x * sx, stream[i + 1].y * sy};
        const int left = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x))) - 1);
        const int right = std::min(width - 1, static_cast<int>(std::floor(std::max(a.x, b.x))) + 1);
        const int bottom = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y))) - 1);
        const int top = std::min(height - 1, static_cast<int>(std::floor(std::max(a.y, b.y))) + 1);
        for (int y = bottom; y <= top; ++y) {
            for (int x = left; x <= right; ++x) {
                if (exitsDiamond(a, b, x + 0.5, y + 0.5)) {
                    image.at(x, height - 1 - y) = kFigureColour;
                }
            }
        }
    }
    return image;
}

class ReferenceImage : public testing::TestWithParam<std::string> {};

TEST_P(ReferenceImage, MatchesAnIndependentRasterisationOfTheStream)
{
    const Image reference = readPng(std::string(FIXTURES_DIR) + "/fractal-" + GetParam() + ".png");
    for (const Rgb& pixel : reference.pixels) {
        ASSERT_TRUE(pixel == kBlack || pixel == kFigureColour) << "a colour the figure does not use";
    }

    const Image raster = rasterise(recordRootStream(), reference.width, reference.height);
    const PictureDistance d = pictureDistance(reference, raster);
    RecordProperty("lit_pixels_reference", static_cast<int>(d.litFirst));
    RecordProperty("lit_pixels_raster", static_cast<int>(d.litSecond));
    EXPECT_LE(d.missingFromSecond, kPictureTolerance) << "reference pixels the figure does not reach";
    EXPECT_LE(d.missingFromFirst, kPictureTolerance) << "figure pixels missing from the reference";
    std::printf("%s: %zu lit in the reference, %zu in the rasterisation; unmatched %.4f%% and %.4f%%\n",
                GetParam().c_str(), d.litFirst, d.litSecond, 100.0 * d.missingFromSecond, 100.0 * d.missingFromFirst);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReferenceImage, testing::Values("500x500", "800x500"));

TEST(PictureDistance, NoticesAShiftedOrMissingFigure)
{
    const std::vector<Vertex> stream = recordRootStream();
    const Image picture = rasterise(stream, 500, 500);
    std::vector<Vertex> shifted = stream;
    for (Vertex& v : shifted) {
        v.x += 1.0F; // five pixels to the right
    }
    const std::vector<Vertex> firstHalf(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_GT(pictureDistance(picture, rasterise(shifted, 500, 500)).missingFromSecond, 0.1);
    EXPECT_GT(pictureDistance(picture, rasterise(firstHalf, 500, 500)).missingFromSecond, 0.1);
}

} // namespace
