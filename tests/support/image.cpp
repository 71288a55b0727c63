/*
 * Stores pictures as PNG files through libpng's simplified API and measures how far apart two line
 * drawings lie. pictureDistance runs unmatchedShare once in each direction, and that asks litNear
 * about every lit pixel, so a line displaced by one pixel still counts as matched.
 */
#include "image.h"

#include <png.h>

#include <stdexcept>

namespace {

bool lit(const Image& image, int x, int y) { return image.at(x, y) != kBlack; }

// Looks at the pixel and its eight neighbours. Neighbours beyond the edge are skipped first,
// because Image::at checks no bounds.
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

// Share of the lit pixels of `from` with no lit pixel of `in` nearby.
double unmatchedShare(const Image& from, const Image& in, std::size_t& litCount)
{
    std::size_t unmatched = 0;
    litCount = 0;
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            if (lit(from, x, y)) {
                ++litCount;
                unmatched += litNear(in, x, y) ? 0U : 1U;
            }
        }
    }
    // A black `from` gives 0 instead of 0/0, so black against a figure is 0.0 one way and 1.0 the
    // other: callers need both shares.
    return litCount == 0 ? 0.0 : static_cast<double>(unmatched) / static_cast<double>(litCount);
}

} // namespace

Image readPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path + ": " + png.message);
    }
    png.format = PNG_FORMAT_RGB;
    // The size is known only once the header is read. The buffer starts black, and transparent
    // parts are composited onto it.
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot decode " + path + ": " + png.message);
    }
    return image;
}

void writePng(const std::string& path, const Image& image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot write " + path + ": " + png.message);
    }
}

PictureDistance pictureDistance(const Image& first, const Image& second)
{
    // Pictures of different sizes count as wholly unmatched, without a look at their pixels.
    if (first.width != second.width || first.height != second.height) {
        return {1.0, 1.0, 0, 0};
    }
    PictureDistance d;
    d.missingFromSecond = unmatchedShare(first, second, d.litFirst);
    d.missingFromFirst = unmatchedShare(second, first, d.litSecond);
    return d;
}
