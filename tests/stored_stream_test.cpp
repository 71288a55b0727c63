// Every build emits the stored streams bit for bit: Linux on amd64 and
// arm64, Windows, and the web page's WebAssembly (support/stored_streams.h).

#include "stored_streams.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <vector>

void PrintTo(const StoredStream& stored, std::ostream* out) { *out << stored.name; }

namespace {

class StoredStreams : public testing::TestWithParam<StoredStream> {};

TEST_P(StoredStreams, AreEmittedBitForBit)
{
    const StoredStream& stored = GetParam();
    const std::vector<Vertex> stream = recordStream(stored.node);
    ASSERT_EQ(stream.size(), stored.vertices);
    const std::uint64_t hash = hashOf(&stream.front().x, stream.size());
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, hash);
    EXPECT_EQ(hash, stored.hash) << "this build's " << stored.name << " stream hashes to " << text;
}

INSTANTIATE_TEST_SUITE_P(Figure, StoredStreams, testing::ValuesIn(kStoredStreams),
                         [](const testing::TestParamInfo<StoredStream>& p) { return std::string(p.param.name); });

} // namespace
