#pragma once

#include "expected.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Rgb = std::array<std::uint8_t, 3>;

// A colour component from 0.0 to 1.0 as a 24-bit visual holds it: scaled
// to 255 and rounded to nearest.
constexpr std::uint8_t toByte(double component)
{
    const double scaled = component * 255.0;
    const int whole = static_cast<int>(scaled);
    return static_cast<std::uint8_t>(scaled - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole);
}
static_assert(toByte(1.0) == 255 && toByte(0.2) == 51 && toByte(0.5) == 128 && toByte(0.0) == 0, "rounded to nearest");

// The colours that a picture of the figure may hold: the background's and
// the figure's.
inline constexpr Rgb kBackground{toByte(expected::clearColour[0]), toByte(expected::clearColour[1]),
                                 toByte(expected::clearColour[2])};
inline constexpr Rgb kFigureColour{toByte(expected::figureColour[0]), toByte(expected::figureColour[1]),
                                   toByte(expected::figureColour[2])};

// An RGB picture, rows from top to bottom as on screen.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBackground)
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
