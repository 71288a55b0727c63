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

// Hashes `count` vertices given as x, y pairs of floats, one after another.
class StreamHash {
public:
    void add(float value)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            hash_ = (hash_ ^ ((bits >> (8 * byte)) & 0xFFU)) * 0x100000001b3ULL;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

inline std::uint64_t hashOf(const float* xy, std::size_t vertices)
{
    StreamHash hash;
    for (std::size_t i = 0; i < 2 * vertices; ++i) {
        hash.add(xy[i]);
    }
    return hash.value();
}
