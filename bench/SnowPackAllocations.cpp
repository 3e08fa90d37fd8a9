// Counts every heap allocation of the benchmark program, so benchmarks can report allocations per frame.
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> allocations{0};

void* allocate(std::size_t n) {
    // Relaxed order is enough: the total stays exact across threads, and no other data is
    // published through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would take for a failure, so an empty request
    // gets one byte.
    return std::malloc(n ? n : 1);
}
} // namespace

long long allocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    // Pairs with the malloc in allocate. Frees are not counted, so the total only grows.
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
