/*
 * Exercises the queue that carries progress messages between threads: taking from an empty one
 * returns at once, and two producers writing together lose, repeat or reorder nothing of their
 * own.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corvath/core/base/progress.h"

using corvath::core::ProgressKind;
using corvath::core::ProgressMessage;
using corvath::core::ProgressQueue;

TEST(ProgressQueue, EmptyTakeReturnsAtOnce) {
    ProgressQueue q;
    EXPECT_FALSE(q.try_pop().has_value());
}

TEST(ProgressQueue, KeepsEachProducersOrderAcrossThreads) {
    ProgressQueue q;
    constexpr int kPerThread = 5000;
    std::vector<std::jthread> producers;
    for (int t = 0; t < 2; ++t)
        producers.emplace_back([&q, t] {
            for (int i = 0; i < kPerThread; ++i)
                q.put(ProgressMessage{t ? ProgressKind::progress : ProgressKind::total,
                                      {},
                                      static_cast<std::uint64_t>(i),
                                      0});
        });
    // The next number expected from each producer. The message kind tells them apart: thread 0
    // sends total, thread 1 progress. How the two streams interleave is left open.
    std::uint64_t next[2] = {0, 0};
    int taken = 0;
    while (taken < 2 * kPerThread) {
        auto m = q.try_pop();
        if (!m) continue;
        int t = m->kind == ProgressKind::progress;
        EXPECT_EQ(m->bytes, next[t]++);
        ++taken;
    }
    for (auto& p : producers) p.join();
    EXPECT_FALSE(q.try_pop().has_value());
}
