/*
 * Checks that queued tasks run in the order given.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/SerialQueue.h"

using namespace kestrove;

TEST(SerialQueue, RunsTasksInOrderOnOneThread) {
    std::vector<int> seen;
    SerialQueue q("Kestrove.test");
    for (int i = 0; i < 100; ++i) q.async([&seen, i] { seen.push_back(i); });
    // The vector has no lock, so the tasks must have finished before it is read.
    q.drain();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}
