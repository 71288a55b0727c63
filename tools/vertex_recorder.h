#pragma once

// Test binaries link this recorder in place of libGL's glVertex2f. Where a
// binary has libGL too (the benchmark's window), calls made while nothing
// is being recorded go on to libGL's own glVertex2f.

#include "expected.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

// A vertex as the geometry hands it to glVertex2f.
struct Vertex {
    float x;
    float y;
};

inline bool operator==(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

// Equal to the last bit, the sign of zero included; a NaN equals any NaN,
// since IEEE 754 leaves a NaN's sign and payload to the hardware and the
// order of operations.
inline bool sameBits(float a, float b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    std::uint32_t bits[2];
    std::memcpy(&bits[0], &a, 4);
    std::memcpy(&bits[1], &b, 4);
    return bits[0] == bits[1];
}
inline bool sameBits(const Vertex& a, const Vertex& b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }

// The index of the first vertex where two streams differ in any bit (the
// shorter one's length if one is a prefix of the other), or nothing.
std::optional<std::size_t> firstDifference(const std::vector<Vertex>& a, const std::vector<Vertex>& b);

// One node of the figure: drawFractal's arguments.
struct Node {
    double angle;
    int depth;
    double centerX;
    double centerY;
    double size;
};

// The node that the program must draw on every redisplay, and its vertex
// count.
inline constexpr Node kRootNode{expected::rootNode::angle, expected::rootNode::depth, expected::rootNode::centerX,
                                expected::rootNode::centerY, expected::rootNode::size};
inline constexpr std::size_t kRootVertexCount = expected::stream::vertices;

// Runs drawFractal for one node and returns every vertex it emitted, in order.
std::vector<Vertex> recordStream(const Node& node = kRootNode);

// Runs drawFractal for one node, counting its vertices without storing them.
std::size_t countVertices(const Node& node = kRootNode);

// Runs drawFractal for one node and returns how much stack it used: from
// the caller's frame to the deepest glVertex2f call.
std::size_t stackBytes(const Node& node = kRootNode);
