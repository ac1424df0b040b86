// The ring that hands the run loop's slices to the window: marks ride on
// the next slice, a full ring drops slices without waiting, and a reader on
// another thread sees every slice whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "host/run/slice_feed.h"

namespace vardek {

namespace {

std::array<std::uint8_t, samplesPerSlice> SliceOf(std::uint8_t value) {
    std::array<std::uint8_t, samplesPerSlice> slice;
    slice.fill(value);
    return slice;
}

std::vector<FedSlice> DrainAll(SliceFeed& feed) {
    std::vector<FedSlice> taken;
    feed.Drain([&](const FedSlice& slice) { taken.push_back(slice); });
    return taken;
}

}  // namespace

TEST(SliceFeed, MarksGoWithTheNextSliceAndAFullRingDropsWithoutLosingThem) {
    auto feed = std::make_unique<SliceFeed>();
    feed->Publish(SliceOf(1));
    feed->MarkPress();
    feed->Publish(SliceOf(2));
    feed->MarkRestart();
    feed->Publish(SliceOf(3));
    auto taken = DrainAll(*feed);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_FALSE(taken[0].pressed || taken[0].restarted);
    EXPECT_TRUE(taken[1].pressed && !taken[1].restarted);
    EXPECT_TRUE(taken[2].restarted && !taken[2].pressed);
    EXPECT_EQ(taken[2].index, 2u);
    EXPECT_EQ(taken[2].samples, SliceOf(3));
    EXPECT_TRUE(DrainAll(*feed).empty());

    for (std::size_t i = 0; i < SliceFeed::capacity; ++i) feed->Publish(SliceOf(4));
    feed->MarkPress();
    feed->Publish(SliceOf(5));  // dropped: nobody read
    feed->Publish(SliceOf(6));  // dropped too
    EXPECT_EQ(DrainAll(*feed).size(), SliceFeed::capacity);
    feed->Publish(SliceOf(7));
    taken = DrainAll(*feed);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].index, 3 + SliceFeed::capacity + 2) << "the dropped slices leave a gap in the numbers";
    EXPECT_TRUE(taken[0].pressed) << "the press waited for a slice that got through";
}

TEST(SliceFeed, AReaderOnAnotherThreadSeesEachSliceWholeAndInOrder) {
    constexpr std::uint64_t slices = 20000;
    auto feed = std::make_unique<SliceFeed>();
    std::atomic<bool> done = false;
    std::thread loop([&] {
        for (std::uint64_t i = 0; i < slices; ++i) feed->Publish(SliceOf(static_cast<std::uint8_t>(i)));
        done = true;
    });
    std::uint64_t seen = 0;
    std::uint64_t last = 0;
    bool whole = true;
    bool ordered = true;
    const auto take = [&](const FedSlice& slice) {
        const auto value = static_cast<std::uint8_t>(slice.index);
        whole = whole && std::all_of(slice.samples.begin(), slice.samples.end(),
                                     [&](std::uint8_t sample) { return sample == value; });
        ordered = ordered && (seen == 0 || slice.index > last);
        last = slice.index;
        ++seen;
    };
    while (!done) feed->Drain(take);
    loop.join();
    feed->Drain(take);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_GE(seen, SliceFeed::capacity);
}

}  // namespace vardek
