// Writes the root node's vertex stream to standard output as raw floats
// (x, y, x, y, ...), for comparing builds of the geometry bit for bit.

#include "vertex_recorder.h"

#include <cstdio>

int main()
{
    const std::vector<Vertex> stream = recordRootStream();
    const std::size_t written = std::fwrite(stream.data(), sizeof(Vertex), stream.size(), stdout);
    return written == stream.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
