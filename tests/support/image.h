#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kFigureColour{255, 51, 128}; // (1.0, 0.2, 0.5) in a 24-bit visual

// An RGB picture, rows from top to bottom as on screen.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBlack)
    {
    }

    Rgb& at(int x, int y) { return pixels[index(x, y)]; }
    const Rgb& at(int x, int y) const { return pixels[index(x, y)]; }

    bool operator==(const Image& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
    bool operator!=(const Image& other) const { return !(*this == other); }

private:
    std::size_t index(int x, int y) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width)) + static_cast<std::size_t>(x);
    }
};

// PNG files, 8-bit RGB. Both throw std::runtime_error on failure.
Image readPng(const std::string& path);
void writePng(const std::string& path, const Image& image);

// How far apart two pictures of line drawings are: the share of lit pixels
// in each that have no lit pixel of the other within one pixel.
struct PictureDistance {
    double missingFromSecond = 0.0; // lit in the first, nothing near in the second
    double missingFromFirst = 0.0;  // lit in the second, nothing near in the first
    std::size_t litFirst = 0;
    std::size_t litSecond = 0;
};
PictureDistance pictureDistance(const Image& first, const Image& second);

// The largest distance two renderings of the figure may have and still be
// taken for the same picture (rasterisers differ on a few pixels; the
// llvmpipe reference and an exact diamond-exit rasterisation differ on 0.01%).
inline constexpr double kPictureTolerance = 0.002;
