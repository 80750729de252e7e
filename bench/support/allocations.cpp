#include "support/allocations.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic, since the driver's own threads may allocate too.
std::atomic<std::size_t> allocationCount{0};

void* allocate(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// Counting replacements of the global allocation functions, for the whole executable. Every form
// that meets malloc is replaced, so that no other runtime's operator new is paired with this
// delete; the over-aligned forms are left alone, as nothing measured uses them.
void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace kelo::bench {

std::size_t allocations() {
    return allocationCount.load(std::memory_order_relaxed);
}

} // namespace kelo::bench
