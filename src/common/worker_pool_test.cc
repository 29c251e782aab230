/*
 * Checks the thread pool and the loops, ordered hand-over, sort and grouping built on it against
 * results that do not depend on which thread ran what: visits per item, block order, or a stable
 * sort done on one thread. Most tests repeat over several pool sizes. The lambdas capture locals
 * by reference, which holds because each call returns only when every thread is done with its job.
 * What several threads change is atomic or split by item or slot; plain variables are left to the
 * taking side, which runs on the caller's thread.
 */
#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The counts include the caller: 1 starts no worker and takes the paths that run everything on the
// calling thread, 2 adds one worker.
constexpr int THREAD_COUNTS[] = {1, 2, 3, 8};

// Grain 0 is raised to 1, and a count no larger than the grain is one call over everything. With
// workers, 1000 items at grain 64 make 16 ranges, the last from 960 to 1000.
TEST(WorkerPool, ParallelForVisitsEveryItemOnceWhateverTheGrain) {
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        for (const std::size_t count : {0, 1, 7, 1000}) {
            for (const std::size_t grain : {0, 1, 3, 64, 5000}) {
                std::vector<std::atomic<int>> seen(count);
                parallel_for(&pool, count, grain, [&](std::size_t begin, std::size_t end) {
                    // A failed ASSERT leaves only this lambda, not the test; the items it skipped
                    // then show up as unseen below.
                    ASSERT_LE(begin, end);
                    ASSERT_LE(end, count);
                    for (std::size_t i = begin; i < end; ++i)
                        seen[i].fetch_add(1);
                });
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(seen[i].load(), 1) << threads << " threads, item " << i;
            }
        }
    }
}

TEST(WorkerPool, RunsEveryThreadOnceWithTheCallerAsThreadZero) {
    worker_pool pool(4);
    // Asked of the pool rather than taken as 4, since a thread the system would not start is
    // missing from it.
    const int threads = pool_threads(&pool);
    std::vector<std::atomic<int>> ran(static_cast<std::size_t>(threads));
    for (int job = 0; job < 50; ++job) {
        // A named object, because run_on_every_thread takes it by non-const reference and hands
        // its address to the workers.
        auto each = [&](int thread) {
            ASSERT_GE(thread, 0);
            ASSERT_LT(thread, threads);
            ran[static_cast<std::size_t>(thread)].fetch_add(1);
        };
        run_on_every_thread(pool, each);
    }
    for (const auto& count : ran)
        EXPECT_EQ(count.load(), 50);
}

// Out of memory on any thread reaches the caller once all are done, and the pool serves the
// next job as if nothing had happened.
TEST(WorkerPool, WhatAPartThrowsIsThrownToTheCallerAndThePoolGoesOn) {
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        // The first, a middle and the last item. With one thread the whole range is a single call,
        // so failing at 999 still counts the 999 items before it.
        for (const std::size_t failing : {std::size_t{0}, std::size_t{57}, std::size_t{999}}) {
            std::atomic<int> done{0};
            EXPECT_THROW(parallel_for(&pool, 1000, 1,
                                      [&](std::size_t begin, std::size_t end) {
                                          for (std::size_t i = begin; i < end; ++i) {
                                              if (i == failing)
                                                  throw std::bad_alloc();
                                              done.fetch_add(1);
                                          }
                                      }),
                         std::bad_alloc);
            // The failing item is never counted, and with the last one failing all others may be,
            // so no tighter bound holds for every row.
            EXPECT_LT(done.load(), 1000);
            // The pool clears its stored failure when it hands it on; one left behind would be
            // thrown again by this second job.
            std::atomic<int> after{0};
            parallel_for(&pool, 100, 1, [&](std::size_t begin, std::size_t end) {
                after.fetch_add(static_cast<int>(end - begin));
            });
            EXPECT_EQ(after.load(), 100);
        }
    }
}

TEST(WorkerPool, InOrderTakesEveryBlockOnceInOrderWithWhatItsMakerLeft) {
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        for (const std::size_t window : {1, 2, 5, 32}) {
            for (const std::size_t blocks : {0, 1, 2, 31, 300}) {
                // Written by whichever thread makes a block and read by the caller without a lock
                // of its own: a slot is not reused before its block is taken. With window 5, block
                // 12 shares slot 2 with block 7 and cannot be claimed until 7 is taken.
                std::vector<std::string> slots(window);
                std::vector<std::size_t> taken;
                in_order(
                    &pool, blocks, window, 0,
                    [&](std::size_t block, std::size_t slot) {
                        // EXPECT and not ASSERT, whose bare return does not fit a lambda that
                        // returns a weight.
                        EXPECT_EQ(slot, block % window);
                        slots[slot] = "block " + std::to_string(block);
                        return std::size_t{1};
                    },
                    [&](std::size_t block, std::size_t slot) {
                        ASSERT_EQ(slots[slot], "block " + std::to_string(block));
                        // Emptied so that a second take of the same block would find no matching
                        // text.
                        slots[slot].clear();
                        taken.push_back(block);
                    });
                ASSERT_EQ(taken.size(), blocks);
                for (std::size_t b = 0; b < blocks; ++b)
                    ASSERT_EQ(taken[b], b);
            }
        }
    }
}

// A block that cannot be made stops the hand-over before it: nothing after a gap is taken.
TEST(WorkerPool, InOrderStopsAtABlockThatCannotBeMade) {
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        for (const std::size_t failing : {std::size_t{0}, std::size_t{13}, std::size_t{199}}) {
            std::vector<std::size_t> taken;
            EXPECT_THROW(in_order(
                             &pool, 200, 4, 0,
                             [&](std::size_t block, std::size_t) {
                                 if (block == failing)
                                     throw std::bad_alloc();
                                 return std::size_t{1};
                             },
                             [&](std::size_t block, std::size_t) { taken.push_back(block); }),
                         std::bad_alloc);
            // Fewer may be taken than were made: once a block fails, the caller stops even before
            // finished ones. If 13 fails while the caller waits for 11, only 0 to 10 were taken.
            EXPECT_LE(taken.size(), failing);
            for (std::size_t b = 0; b < taken.size(); ++b)
                EXPECT_EQ(taken[b], b);
        }
    }
}

TEST(WorkerPool, InOrderPassesOnWhatTheTakerThrows) {
    worker_pool pool(3);
    std::atomic<int> made{0};
    EXPECT_THROW(in_order(
                     &pool, 100, 4, 0,
                     [&](std::size_t, std::size_t) {
                         made.fetch_add(1);
                         return std::size_t{1};
                     },
                     [&](std::size_t block, std::size_t) {
                         if (block == 10)
                             throw std::bad_alloc();
                     }),
                 std::bad_alloc);
    // While block 10 is being taken, next_taken stays 10, so with window 4 nothing from block 14
    // on is claimed. That is at most 14 blocks, one below the bound.
    EXPECT_LE(made.load(), 10 + 4 + 1);
}

// Blocks made ahead weigh at most the budget, but for the ones being made; heavy blocks are
// still made, one after the other.
TEST(WorkerPool, InOrderMakesNoBlockAheadPastItsBudget) {
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        // Every third block weighs 250, more than the whole budget, and so can only be followed by
        // the block taken next. The limit checked at the end is 100 + 250 * 9 = 2350 for 8
        // threads. With 1 thread, making and taking alternate, so most is 250.
        constexpr std::size_t BUDGET = 100;
        const auto weight = [](std::size_t block) { return block % 3 == 0 ? 250 : block % 7; };
        // Raised inside make, before the queue adds the returned weight to its own sum, so it also
        // counts blocks still being made.
        std::atomic<std::size_t> ahead{0}; // made and not taken
        std::size_t most = 0;
        std::size_t taken = 0;
        in_order(
            &pool, 500, 16, BUDGET,
            [&](std::size_t block, std::size_t) {
                ahead.fetch_add(weight(block));
                return weight(block);
            },
            [&](std::size_t block, std::size_t) {
                // Sampled before the block's own weight is subtracted, so the block being taken
                // counts as held.
                most = std::max(most, ahead.load());
                ahead.fetch_sub(weight(block));
                EXPECT_EQ(taken++, block);
            });
        EXPECT_EQ(500u, taken);
        // What was held before the last claim, and what each other thread may have begun then.
        EXPECT_LE(most, BUDGET + 250 * static_cast<std::size_t>(threads + 1)) << threads;
    }
}

// Many equal keys: the order among them is the one a stable sort gives.
TEST(WorkerPool, ParallelStableSortGivesTheStableOrder) {
    std::mt19937 random(25);
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        // 8191 is one short of two parts of 4096 and is sorted whole. 50000 is cut into 2, 4, 8
        // and 8 parts for 1, 2, 3 and 8 threads, so the merge rounds end both in the spare buffer
        // and in items itself.
        for (const std::size_t size : {0, 1, 100, 8191, 50000, 123457}) {
            // The second member is the starting index. The sort ignores it but the comparison with
            // expected does not, so two equal keys that changed places are noticed.
            std::vector<std::pair<int, int>> items(size);
            for (std::size_t i = 0; i < size; ++i)
                items[i] = {static_cast<int>(random() % 97), static_cast<int>(i)};
            const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
            std::vector<std::pair<int, int>> expected = items;
            std::stable_sort(expected.begin(), expected.end(), by_key);
            parallel_stable_sort(&pool, items, by_key);
            ASSERT_EQ(items, expected) << threads << " threads, " << size << " items";
        }
    }
}

} // namespace

namespace {

// Each item gives none, one or two values; grouped by key they are what a stable sort by key
// of them all in item order gives.
TEST(WorkerPool, GroupByKeyGivesTheOrderOfAStableSortByKey) {
    std::mt19937 random(7);
    for (const int threads : THREAD_COUNTS) {
        worker_pool pool(threads);
        // No items still make one empty range, with every start 0. Ten items on 8 threads make 8
        // ranges of one or two items.
        for (const std::size_t count : {0, 1, 10, 5000}) {
            for (const std::size_t keys : {1, 3, 1000}) {
                // Drawn beforehand because group_by_key calls each twice per item, once to count
                // and once to place, and both calls must emit the same.
                std::vector<std::pair<std::size_t, std::size_t>> made(count);
                // The second draw can equal keys, which is no valid key and stands for no second
                // value.
                for (auto& [first, second] : made)
                    first = random() % keys, second = random() % (keys + 1);
                const auto each = [&](std::size_t i, const auto& emit) {
                    if (i % 5 == 4)
                        return;
                    // The value repeats its key and carries a number no other value has. With
                    // count 10, item 3 drawing key 2 twice emits {2, 3} and then {2, 13}, so their
                    // order can be checked.
                    emit(made[i].first, std::pair{made[i].first, i});
                    if (made[i].second < keys)
                        emit(made[i].second, std::pair{made[i].second, i + count});
                };
                std::vector<std::pair<std::size_t, std::size_t>> expected;
                for (std::size_t i = 0; i < count; ++i)
                    each(i, [&](std::size_t, const auto& value) { expected.push_back(value); });
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                const auto groups =
                    group_by_key<std::pair<std::size_t, std::size_t>>(&pool, count, keys, each);
                ASSERT_EQ(expected, groups.items) << threads << " threads, " << count;
                // One more start than keys: the last is the total, which lets the loop below read
                // starts[k + 1] for the last key.
                ASSERT_EQ(keys + 1, groups.starts.size());
                for (std::size_t k = 0; k < keys; ++k) {
                    for (std::size_t i = groups.starts[k]; i < groups.starts[k + 1]; ++i)
                        ASSERT_EQ(k, groups.items[i].first);
                }
            }
        }
    }
}

} // namespace
