// The rings between the engine's threads: how much they hold, that they keep order over many
// laps of their slots, and what a drop takes back.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/devices/spsc_ring.h"
#include "engine/src/ring.h"

namespace tb {
namespace {

struct Item {
    Nanos due = 0;
    int id = 0;
};

TEST(Rings, HoldWhatTheyAreSizedForAndKeepOrderOverManyLaps) {
    Ring<int, 8> queue;  // the engine's queues: N slots, N - 1 entries
    DropRing<Item, 8> device;
    EXPECT_EQ(queue.Capacity(), 7u);
    EXPECT_EQ(device.Capacity(), 8u);
    int next = 0;
    int expected = 0;
    for (int lap = 0; lap < 50; ++lap) {
        while (queue.Push(next)) ++next;
        EXPECT_EQ(queue.Size(), 7u);
        int value = -1;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(queue.Pop(value));
            EXPECT_EQ(value, expected++);
        }
    }
    int value = 0;
    while (queue.Pop(value)) EXPECT_EQ(value, expected++);
    EXPECT_EQ(expected, next);
    EXPECT_TRUE(queue.Empty());
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(device.Push(Item{i, i}));
    EXPECT_FALSE(device.Push(Item{8, 8}));
}

TEST(Rings, ADropTakesBackWhatIsDueFromItsCutAndKeepsWhatCameBeforeAndAfter) {
    DropRing<Item, 16> ring;
    for (int i = 0; i < 6; ++i) ring.Push(Item{i * 10, i});  // due 0, 10, ... 50
    ASSERT_NE(ring.Front(), nullptr);
    ring.Pop();  // the consumer has taken the first one already
    ring.RequestDrop(30);
    ring.Push(Item{5, 100});  // pushed after the request: kept whatever its time
    std::vector<int> discarded;
    EXPECT_FALSE(ring.ServeDrop([&](const Item& item) { discarded.push_back(item.id); }));
    EXPECT_EQ(discarded, (std::vector<int>{3, 4, 5}));
    std::vector<int> left;
    while (const Item* item = ring.Front()) {
        left.push_back(item->id);
        ring.Pop();
    }
    EXPECT_EQ(left, (std::vector<int>{1, 2, 100}));
    // A request is served once.
    EXPECT_FALSE(ring.ServeDrop([&](const Item&) { ADD_FAILURE(); }));
}

TEST(Rings, OneProducerAndOneConsumerPassEveryEntryInOrder) {
    Ring<uint32_t, 64> ring;
    constexpr uint32_t kCount = 200000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCount;)
            if (ring.Push(i)) ++i;
    });
    // Drain everything before judging, so the producer never waits on a ring nobody empties.
    uint32_t expected = 0;
    uint32_t outOfOrder = 0;
    while (expected < kCount) {
        uint32_t value = 0;
        if (!ring.Pop(value)) continue;
        if (value != expected) ++outOfOrder;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_TRUE(ring.Empty());
}

}  // namespace
}  // namespace tb
