// The committed reference pictures are what the end-to-end tests compare the
// real window with, and the page's tests the canvas, exactly, on the
// renderer that made them (a folder per driver and Mesa version). Here they are
// held against OpenGL's own rule for drawing lines, applied to the expected
// vertex stream without OpenGL, so that a reference made from a wrong figure
// cannot pass unnoticed; and that rule is shown to notice wrong figures.

#include "raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class ReferenceImage : public testing::TestWithParam<std::string> {};

TEST_P(ReferenceImage, LiesWithinOpenGLsAllowanceOfTheDiamondExitRule)
{
    const Image reference = readPng(std::string(FIXTURES_DIR) + "/" + GetParam());
    const RasterFit fit = fitToRaster(reference, expectedFigure(reference.width, reference.height));
    EXPECT_TRUE(fit.withinAllowance()) << fit.describe();
    std::printf("%s: %s\n", GetParam().c_str(), fit.describe().c_str());
}

// Every picture committed for every renderer (FOLDER/NAME.png), the page's
// too, so that the pictures added for a new driver are checked as they come.
std::vector<std::string> committedPictures()
{
    std::vector<std::string> found;
    for (const auto& folder : std::filesystem::directory_iterator(FIXTURES_DIR)) {
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            if (file.path().extension() == ".png") {
                found.push_back(folder.path().filename().string() + "/" + file.path().filename().string());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReferenceImage, testing::ValuesIn(committedPictures()));

// The stream without the root's pass f: its four segments and child f's
// subtree, 8 + 40 * 19,531 vertices, a fifth of the stream.
std::vector<Vertex> withoutRootPass(std::vector<Vertex> stream, std::size_t f)
{
    const std::size_t passLength = stream.size() / 5;
    const auto first = stream.begin() + static_cast<std::ptrdiff_t>(f * passLength);
    stream.erase(first, first + static_cast<std::ptrdiff_t>(passLength));
    return stream;
}

TEST(Allowance, RejectsAShiftedFigureAMissingPassOrAWrongColour)
{
    const std::vector<Vertex> stream = drawPlainly();
    const ExpectedPicture& expected = expectedFigure(500, 500);

    std::vector<Vertex> shifted = stream;
    for (Vertex& v : shifted) {
        v.x += 0.5F; // two and a half pixels to the right
    }
    Image wrongColour = expected.diamondExit;
    Rgb almost = kFigureColour; // one step off in one component
    almost[2] = static_cast<std::uint8_t>(almost[2] - 1);
    wrongColour.at(250, 50) = almost;

    EXPECT_TRUE(fitToRaster(expected.diamondExit, expected).withinAllowance());
    EXPECT_FALSE(fitToRaster(expectedPicture(shifted, 500, 500).diamondExit, expected).withinAllowance());
    for (std::size_t f = 0; f < 5; ++f) {
        const RasterFit fit = fitToRaster(expectedPicture(withoutRootPass(stream, f), 500, 500).diamondExit, expected);
        EXPECT_FALSE(fit.withinAllowance()) << "without the root's pass " << f;
    }
    EXPECT_FALSE(fitToRaster(wrongColour, expected).withinAllowance());
    EXPECT_FALSE(fitToRaster(Image(500, 500), expected).withinAllowance()) << "a black window";
    EXPECT_FALSE(fitToRaster(expectedFigure(800, 500).diamondExit, expected).withinAllowance()) << "another size";
}

} // namespace
