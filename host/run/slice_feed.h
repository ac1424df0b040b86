// The live run loop's slices handed on to whoever watches the speaker pin
// (the window's scope and note docks), without ever holding the loop up: a
// single-producer, single-consumer ring that the loop writes and a reader
// drains on its own timer. When the reader falls a ring behind, new slices
// are dropped rather than waited for, and the reader sees the gap in their
// numbers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "host/run/slice_stepper.h"

namespace vardek {

struct FedSlice {
    std::uint64_t index = 0;  // slices run since the program started
    bool pressed = false;     // the bell button went down just before this slice
    bool restarted = false;   // the machine started afresh just before this slice
    std::array<std::uint8_t, samplesPerSlice> samples{};
};

class SliceFeed {
public:
    static constexpr std::size_t capacity = 64;  // 1.28 s of slices

    // The loop's side. A mark goes with the next slice published.
    void MarkPress() { marks_.fetch_or(pressMark, std::memory_order_relaxed); }
    void MarkRestart() { marks_.fetch_or(restartMark, std::memory_order_relaxed); }
    void Publish(std::span<const std::uint8_t, samplesPerSlice> samples);

    // The reader's side: `take` sees each slice published since the last
    // call, oldest first, in place.
    template <typename Take>
    void Drain(Take&& take) {
        const std::uint64_t head = head_.load(std::memory_order_acquire);
        std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        for (; tail != head; ++tail) {
            take(static_cast<const FedSlice&>(ring_[tail % capacity]));
            tail_.store(tail + 1, std::memory_order_release);
        }
    }

private:
    static constexpr std::uint8_t pressMark = 1;
    static constexpr std::uint8_t restartMark = 2;

    std::array<FedSlice, capacity> ring_{};
    std::atomic<std::uint64_t> head_{0};  // slots written, by the loop
    std::atomic<std::uint64_t> tail_{0};  // slots read, by the reader
    std::atomic<std::uint8_t> marks_{0};
    std::uint64_t sliceIndex_ = 0;  // the loop's own count
};

}  // namespace vardek
