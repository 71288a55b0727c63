#pragma once

#include "figure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Rgb = std::array<std::uint8_t, 3>;

// A colour component from 0.0 to 1.0 as a 24-bit visual holds it.
constexpr std::uint8_t toByte(float component) { return static_cast<std::uint8_t>((component * 255.0F) + 0.5F); }

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kFigureColour{toByte(FIGURE_RED), toByte(FIGURE_GREEN), toByte(FIGURE_BLUE)};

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
