// A redisplay allocates nothing: drawFractal works in its own stack frames,
// and those stay small.
//
// This binary replaces malloc with a counting one. operator new, the C++
// library's containers and C code all allocate through it.

#include "vertex_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>

namespace {
std::atomic<long> allocations{0};
} // namespace

// AddressSanitizer brings its own allocator, which must not be replaced.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier): glibc's own malloc
extern "C" void* malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}
#endif

namespace {

class Allocation : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer's allocator is not counted";
#endif
    }
};

TEST_F(Allocation, CounterSeesOperatorNew)
{
    const long before = allocations;
    // cppcheck-suppress unusedAllocatedMemory ; allocating is the point
    int* volatile p = new int(7); // volatile: the compiler may not elide the pair
    delete p;
    EXPECT_GT(allocations - before, 0);
}

TEST_F(Allocation, NoneWhileDrawingTheWholeFigure)
{
    const long before = allocations;
    const std::size_t vertices = countVertices();
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(vertices, kRootVertexCount);
}

// A redisplay's storage is its call frames: nine, each small, and the table
// of angle entries in the first. The test prints what it measured.
TEST(Stack, StaysSmallWhileDrawingTheWholeFigure)
{
    const std::size_t bytes = stackBytes();
    RecordProperty("stack_bytes", static_cast<int>(bytes));
    std::printf("stack used by a redisplay's drawFractal: %zu bytes\n", bytes);
    EXPECT_LE(bytes, 64U * 1024U);
}

} // namespace
