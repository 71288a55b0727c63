#pragma once

// The figure's vertex streams as every build must emit them, bit for bit,
// stored as hashes: 64-bit FNV-1a over each vertex's x and then y, each the
// four bytes of its IEEE 754 single-precision value, least significant
// first. A single changed bit changes the hash. A machine whose compiler or
// math library changes any bit of a stream fails where these are checked.

#include "vertex_recorder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct StoredStream {
    const char* name;
    Node node;
    std::size_t vertices;
    std::uint64_t hash;
};

// The root, which every redisplay draws.
inline constexpr StoredStream kRootStream{"Root", kRootNode, kRootVertexCount, 0x024c199cebadcabfULL};

// Nodes whose streams show whether the compiler fused a multiply and an add.
// The root's stream does not: its rounding differences vanish when the
// coordinates become floats. These were found by a search for centres that
// cancel a corner's offset exactly, so that x or y is 0 when each operation
// is rounded on its own and the product's rounding error when it is fused:
// corner 1 of pass 0, in the node itself (x, then y) or in its first child.
inline constexpr Node kFusingShows[] = {
    {0x1.047d94c7ad9b6p+1, 0, -0x1.4ae6f837d1663p+3, 0x1.45698706107f6p+6, 0x1.302e95eef4f05p+5},
    {-0x1.f1571c460c856p+0, 0, 0x1.19d6a21c67645p+6, -0x1.4776889269feep-1, 0x1.cff9202d204b5p+4},
    {-0x1.6f5681e0bd608p+1, 1, -0x1.55a37a33ec20bp+2, 0x1.483a33c572e36p+6, 0x1.9306697f26d61p+1},
    {-0x1.a4103c3572f34p-1, 1, 0x1.324b3baa2634ep+6, -0x1.14fb776750cbcp+4, 0x1.a10b38fd7c3b3p+3},
};

// Every stored stream: the root's, and those of the first three nodes
// above. The fourth node's stream depends on the math library (musl's, in
// the web build, gives another last bit at one of its angles than glibc's
// and MinGW's), so it is not stored; plain_evaluation_test checks it
// against the same machine's library instead.
inline constexpr StoredStream kStoredStreams[] = {
    kRootStream,
    {"FusingShows0", kFusingShows[0], 40, 0xa650fbed7162d5d4ULL},
    {"FusingShows1", kFusingShows[1], 40, 0x7a3fe9ad71f20c50ULL},
    {"FusingShows2", kFusingShows[2], 240, 0xf725eb9f686169feULL},
};

// The hash of `vertices` vertices given as x, y pairs of floats, one after
// another.
inline std::uint64_t hashOf(const float* xy, std::size_t vertices)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < 2 * vertices; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &xy[i], sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((bits >> (8 * byte)) & 0xFFU)) * 0x100000001b3ULL;
        }
    }
    return hash;
}
