#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A vertex as the geometry hands it to glVertex2f.
struct Vertex {
    float x;
    float y;
};

inline bool operator==(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

// Equal to the last bit, NaNs and the sign of zero included.
inline bool sameBits(const Vertex& a, const Vertex& b)
{
    std::uint32_t bits[4];
    std::memcpy(&bits[0], &a.x, 4);
    std::memcpy(&bits[1], &a.y, 4);
    std::memcpy(&bits[2], &b.x, 4);
    std::memcpy(&bits[3], &b.y, 4);
    return bits[0] == bits[2] && bits[1] == bits[3];
}

// Runs drawFractal for one node and returns every vertex it emitted, in order.
// Test binaries link this recorder in place of libGL's glVertex2f.
std::vector<Vertex> recordStream(double angle, int depth, double centerX, double centerY, double size);

// The stream of one redisplay: the root node the program draws.
std::vector<Vertex> recordRootStream();

// Runs drawFractal for one node, counting its vertices without storing them.
std::size_t countVertices(double angle, int depth, double centerX, double centerY, double size);
