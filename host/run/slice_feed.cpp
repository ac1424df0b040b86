#include "host/run/slice_feed.h"

#include <algorithm>

namespace vardek {

void SliceFeed::Publish(std::span<const std::uint8_t, samplesPerSlice> samples) {
    const std::uint64_t index = sliceIndex_++;
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == capacity) return;  // full: the marks wait for the next slice
    FedSlice& slot = ring_[head % capacity];
    slot.index = index;
    const std::uint8_t marks = marks_.exchange(0, std::memory_order_relaxed);
    slot.pressed = marks & pressMark;
    slot.restarted = marks & restartMark;
    std::copy(samples.begin(), samples.end(), slot.samples.begin());
    head_.store(head + 1, std::memory_order_release);
}

}  // namespace vardek
