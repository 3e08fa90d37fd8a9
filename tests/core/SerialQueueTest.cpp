#include <gtest/gtest.h>

#include <vector>

#include "core/SerialQueue.h"

using namespace kestrove;

TEST(SerialQueue, RunsTasksInOrderOnOneThread) {
    std::vector<int> seen;
    SerialQueue q("Kestrove.test");
    for (int i = 0; i < 100; ++i) q.async([&seen, i] { seen.push_back(i); });
    q.drain();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(MainQueue, PostsThroughInstalledPoster) {
    std::vector<MainQueue::Task> pending;
    MainQueue::setPoster([&](MainQueue::Task t) { pending.push_back(std::move(t)); });
    int ran = 0;
    MainQueue::post([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    ASSERT_EQ(pending.size(), 1u);
    pending[0]();
    EXPECT_EQ(ran, 1);
    MainQueue::setPoster(nullptr);
    MainQueue::post([&] { ++ran; }); // dropped without a poster
    EXPECT_EQ(ran, 1);
}
