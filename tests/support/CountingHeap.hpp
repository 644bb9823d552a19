#pragma once

// Counts the heap bytes a program holds through operator new, to measure what an operation keeps
// at its peak. It replaces the global operator new and delete, so include it from exactly one
// source file of a program, and only of a program that measures memory: the replacement serves
// the whole program.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zendrova::test::countingHeap {

// Whether allocations are counted now. A program that also times work turns counting off outside
// its memory measurements, so that the bookkeeping does not slow what it times; a block counted
// in one state and freed in the other leaves the live count off by its size, so measure deltas.
inline std::atomic<bool> counting{true};
inline std::atomic<std::size_t> liveBytes{0};
inline std::atomic<std::size_t> peakBytes{0};
inline std::atomic<std::size_t> allocatedBytes{0};  // every allocation ever made, freed or not

// Starts a new peak at what is held now; returns that.
inline std::size_t resetPeak() {
    const std::size_t now = liveBytes.load();
    peakBytes.store(now);
    return now;
}

inline std::size_t peak() {
    return peakBytes.load();
}
inline std::size_t allocated() {
    return allocatedBytes.load();
}

inline void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    if (!counting.load(std::memory_order_relaxed)) {
        return block;
    }
    const std::size_t held = malloc_usable_size(block);
    allocatedBytes.fetch_add(held);
    const std::size_t now = liveBytes.fetch_add(held) + held;
    std::size_t highest = peakBytes.load();
    while (now > highest && !peakBytes.compare_exchange_weak(highest, now)) {
    }
    return block;
}

inline void release(void* block) noexcept {
    if (block != nullptr) {
        if (counting.load(std::memory_order_relaxed)) {
            liveBytes.fetch_sub(malloc_usable_size(block));
        }
        std::free(block);
    }
}

}  // namespace zendrova::test::countingHeap

void* operator new(std::size_t size) {
    return zendrova::test::countingHeap::allocate(size);
}
void* operator new[](std::size_t size) {
    return zendrova::test::countingHeap::allocate(size);
}
void operator delete(void* block) noexcept {
    zendrova::test::countingHeap::release(block);
}
void operator delete[](void* block) noexcept {
    zendrova::test::countingHeap::release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    zendrova::test::countingHeap::release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    zendrova::test::countingHeap::release(block);
}
