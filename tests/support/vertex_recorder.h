#pragma once

#include <cstddef>
#include <vector>

// A vertex as the geometry hands it to glVertex2f.
struct Vertex {
    float x;
    float y;
};

inline bool operator==(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }

// Runs drawFractal for one node and returns every vertex it emitted, in order.
// Test binaries link this recorder in place of libGL's glVertex2f.
std::vector<Vertex> recordStream(double angle, int depth, double centerX, double centerY, double size);

// The stream of one redisplay: the root node the program draws.
std::vector<Vertex> recordRootStream();

// Runs drawFractal for one node, counting its vertices without storing them.
std::size_t countVertices(double angle, int depth, double centerX, double centerY, double size);
