// A redisplay allocates nothing: drawFractal works in its own stack frames.
// Every allocation in this binary goes through the counting operator new and
// malloc below.

#include "vertex_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

// AddressSanitizer owns malloc in sanitized builds; there the count covers
// operator new only.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size)
{
    ++allocations;
    return __libc_malloc(size);
}
#endif

namespace {

TEST(Allocation, CounterSeesAllocations)
{
    const long before = allocations;
    int* volatile p = new int(7); // volatile: the compiler may not elide the pair
    delete p;
    EXPECT_GT(allocations - before, 0);
}

TEST(Allocation, NoneWhileDrawingTheWholeFigure)
{
    const long before = allocations;
    const std::size_t vertices = countVertices(0.0, 7, 55.0, 50.0, 20.0);
    EXPECT_EQ(allocations - before, 0);
    EXPECT_EQ(vertices, 3'906'240U);
}

} // namespace
