#pragma once

// What OpenGL must draw for a vertex stream, computed without OpenGL, and
// how close a real window comes to it.

#include "image.h"
#include "plain_figure.h"

#include <cstddef>
#include <string>
#include <vector>

// What OpenGL may show for a stream drawn as GL_LINES on a window of this
// size whose viewport shows the expected world square (y up) stretched over
// it, as the program's projection and the default viewport must.
//
// OpenGL defines line drawing by the diamond-exit rule and lets an
// implementation depart from it: each fragment within one pixel in x and y of
// a diamond-exit fragment, and each segment's fragment count within one of
// the rule's. Most of the last generation's segments are far shorter than a
// pixel (0.05 pixel at 500x500): the rule gives each one fragment or none,
// and an implementation may give one more or one fewer, so whether they were
// drawn cannot be told. What can be told is held in three masks:
struct ExpectedPicture {
    Image diamondExit; // the rule's own fragments
    Image required;    // fragments of segments that the rule lights two or more pixels for
    Image permitted;   // pixels that may be lit: next to a fragment, or next to a segment with one fragment or none
};
ExpectedPicture expectedPicture(const std::vector<Vertex>& stream, int width, int height);

// A picture held against the expected one, pixel by pixel:
//   stray:   lit pixels outside the permitted mask, which the rules allow
//            none of;
//   missing: required pixels with no lit pixel within one pixel;
//   colours: every pixel is black or the figure's colour.
struct RasterFit {
    std::size_t lit = 0;        // lit pixels of the picture
    std::size_t rasterised = 0; // lit pixels of the diamond-exit rule
    std::size_t required = 0;
    std::size_t stray = 0;
    std::size_t missing = 0;
    std::size_t otherColours = 0;

    bool withinAllowance() const;
    std::string describe() const; // the figures, for a failure message
};
RasterFit fitToRaster(const Image& picture, const ExpectedPicture& expected);

// The expected picture of the figure for a window of this size, computed
// once per size from the expected root node's stream as the plain
// evaluation of the formulas gives it (plain_figure.h), not as the
// program's geometry does: the pictures are held to what the proof itself
// expects.
const ExpectedPicture& expectedFigure(int width, int height);
