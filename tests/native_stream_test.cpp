// This binary holds the geometry compiled with -O2 -march=native; the
// stream_dump tool holds the default build. Their streams must be identical:
// the formulas are evaluated in the same order whatever instructions the
// compiler may use.

#include "vertex_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::vector<Vertex> defaultBuildStream()
{
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(STREAM_DUMP_PATH, "r"), &pclose);
    std::vector<Vertex> stream;
    Vertex v{};
    while (pipe && std::fread(&v, sizeof v, 1, pipe.get()) == 1) {
        stream.push_back(v);
    }
    return stream;
}

TEST(NativeBuild, EmitsTheDefaultBuildsStreamBitForBit)
{
    const std::vector<Vertex> expected = defaultBuildStream();
    const std::vector<Vertex> actual = recordRootStream();
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_TRUE(sameBits(actual[i], expected[i])) << "vertex " << i << ": (" << actual[i].x << ", " << actual[i].y
                                                      << ") against (" << expected[i].x << ", " << expected[i].y << ")";
    }
}

} // namespace
