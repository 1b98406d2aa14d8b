/*
 * Replaces the global operator new and delete so every allocation goes through malloc and updates
 * two shared atomic totals, live and peak bytes. Both count the block's usable size, which may
 * exceed the request, and free subtracts that same figure, so the totals balance.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace pellavo::bench {

namespace {
std::atomic<std::size_t> Live{0};
std::atomic<std::size_t> Peak{0};

void* Allocate(std::size_t size) noexcept {
    // A zero-byte request still gets a distinct non-null block, as operator new requires.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    const std::size_t now = Live += malloc_usable_size(block);
    // A failed compare_exchange_weak reloads peak, so the loop retries until a larger peak is
    // already stored or this one is.
    for (std::size_t peak = Peak; now > peak && !Peak.compare_exchange_weak(peak, now);) {
    }
    return block;
}

void Free(void* block) noexcept {
    if (!block)
        return;
    Live -= malloc_usable_size(block);
    std::free(block);
}
} // namespace

std::size_t LiveBytes() {
    return Live;
}

std::size_t PeakBytes() {
    return Peak;
}

void ResetPeak() {
    // Afterwards, PeakBytes minus the live bytes taken before an operation is that operation's
    // high-water mark.
    Peak = Live.load();
}

} // namespace pellavo::bench

void* operator new(std::size_t size) {
    if (void* block = pellavo::bench::Allocate(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return pellavo::bench::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return pellavo::bench::Allocate(size);
}
void operator delete(void* block) noexcept {
    pellavo::bench::Free(block);
}
void operator delete[](void* block) noexcept {
    pellavo::bench::Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    pellavo::bench::Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    pellavo::bench::Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    pellavo::bench::Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    pellavo::bench::Free(block);
}
