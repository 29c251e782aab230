// Threads that share out one job at a time among themselves and the caller: the link pass,
// the freeze of the model and the views are made of many parts that depend on nothing but
// what was read, so they run on every core, and what they give is put together in one order.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

// Adds threads - 1 threads of the given stack, each running start(arg), to workers; none for
// threads 1. A thread the system will not start costs only speed.
void start_threads(std::vector<pthread_t>& workers, int threads, std::size_t stack,
                   void* (*start)(void*), void* arg);

// The pool's threads wait for a job under lock; the caller posts one, works on it as thread
// 0 and returns once every worker is done with it. Under lock: job, state, posted, busy,
// stopping, failure, started. The workers are started by the constructor and joined by the
// destructor; nothing else changes `workers`.
struct worker_pool {
    // threads counts the caller: 1 starts none. A thread the system will not start costs only
    // speed.
    explicit worker_pool(int threads);
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;
    ~worker_pool();

    // Items of a list formatted in one block; 0: each list chooses. Tests set 1 or 2, so that
    // block boundaries fall everywhere.
    std::size_t block_items = 0;

    std::vector<pthread_t> workers;
    std::mutex lock;
    std::condition_variable posted_cond; // a job was posted, or the pool stops
    std::condition_variable done_cond;   // the last worker of a job is done with it
    void (*job)(void* state, int thread) = nullptr;
    void* state = nullptr;
    std::uint64_t posted = 0; // jobs posted so far: a worker takes each once
    int started = 0;          // workers that have begun: each numbers itself by it, from 1
    int busy = 0;             // workers not done with the job posted last
    bool stopping = false;
    std::exception_ptr failure; // the first a worker's part of the job threw
};

// The threads that work on a job, the caller's included; 1 for no pool.
inline int pool_threads(const worker_pool* pool) {
    return pool == nullptr ? 1 : 1 + static_cast<int>(pool->workers.size());
}

// Calls job(state, thread) once on each thread of the pool, the caller's as thread 0, and
// returns when every call has returned. What any call threw (out of memory) is thrown again
// here, on the caller's thread, once all have returned.
void run_on_every_thread(worker_pool& pool, void (*job)(void*, int), void* state);

template <typename Each> void run_on_every_thread(worker_pool& pool, Each& each) {
    run_on_every_thread(
        pool, [](void* s, int thread) { (*static_cast<Each*>(s))(thread); }, &each);
}

// Calls task(begin, end) over [0, count) cut into ranges of about grain items, on every
// thread of the pool, and returns when all are done. A range that throws ends the job: the
// ranges not yet begun are not, and the exception is thrown again here.
template <typename Task>
void parallel_for(worker_pool* pool, std::size_t count, std::size_t grain, Task task) {
    grain = std::max<std::size_t>(grain, 1);
    if (pool_threads(pool) == 1 || count <= grain) {
        if (count > 0)
            task(std::size_t{0}, count);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto each = [&](int) {
        try {
            for (;;) {
                const std::size_t begin = next.fetch_add(grain, std::memory_order_relaxed);
                if (begin >= count || failed.load(std::memory_order_relaxed))
                    return;
                task(begin, std::min(count, begin + grain));
            }
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            throw;
        }
    };
    run_on_every_thread(*pool, each);
}

// The ranges parallel_for cuts count items into: a few per thread, so that a thread that
// drew long items does not leave the others waiting.
inline std::size_t grain_for(const worker_pool* pool, std::size_t count) {
    const auto parts = static_cast<std::size_t>(8 * pool_threads(pool));
    return std::max<std::size_t>(1, (count + parts - 1) / parts);
}

// What the threads of in_order share, under lock: which blocks are claimed, made, taken, and
// how much the blocks made and not yet taken hold.
struct block_queue {
    std::size_t blocks = 0;
    std::size_t window = 0;           // blocks made at most ahead of the one taken next
    std::size_t budget = 0;           // no block is begun past the next while more is held; 0: none
    std::size_t next_made = 0;        // the next block to claim for making
    std::size_t next_taken = 0;       // the next block the caller takes
    std::size_t held = 0;             // what the blocks made and not yet taken weigh
    std::vector<char> made;           // by slot (block % window): made and not yet taken
    std::vector<std::size_t> weights; // by slot: what make said its block weighs
    bool failed = false;
    std::mutex lock;
    std::condition_variable made_cond;  // a block was made, or making failed
    std::condition_variable taken_cond; // a block was taken: a slot is free
};

// The part of in_order that every thread runs; the caller (thread 0) also takes.
void work_on_blocks(block_queue& q, int thread,
                    std::size_t (*make)(void*, std::size_t, std::size_t),
                    void (*take)(void*, std::size_t, std::size_t), void* state);

// Calls make(block, slot) for every block below blocks on any thread of the pool, and
// take(block, slot) on the caller's thread in block order, each once its block is made. At
// most window blocks are made ahead of the one taken, in slots 0 to window - 1 (a block's slot
// is block % window): what make leaves in a slot stays there until take has had it. make
// returns what its block weighs (its bytes): while the blocks made and not yet taken weigh
// budget or more, none but the block taken next is begun (budget 0: no bound).
template <typename Make, typename Take>
void in_order(worker_pool* pool, std::size_t blocks, std::size_t window, std::size_t budget,
              Make make, Take take) {
    if (pool_threads(pool) == 1) {
        for (std::size_t b = 0; b < blocks; ++b) {
            make(b, b % window);
            take(b, b % window);
        }
        return;
    }
    block_queue q;
    q.blocks = blocks;
    q.window = window;
    q.budget = budget;
    q.made.assign(window, 0);
    q.weights.assign(window, 0);
    struct calls {
        Make& make;
        Take& take;
    } both{make, take};
    auto each = [&](int thread) {
        work_on_blocks(
            q, thread,
            [](void* s, std::size_t b, std::size_t slot) -> std::size_t {
                return static_cast<calls*>(s)->make(b, slot);
            },
            [](void* s, std::size_t b, std::size_t slot) { static_cast<calls*>(s)->take(b, slot); },
            &both);
    };
    run_on_every_thread(*pool, each);
}

// Sorts items as std::stable_sort would, its parts sorted and merged on every thread.
template <typename T, typename Less>
void parallel_stable_sort(worker_pool* pool, std::vector<T>& items, Less less) {
    const auto threads = static_cast<std::size_t>(pool_threads(pool));
    // Below this, a part sorts faster than the threads start on it.
    constexpr std::size_t SMALLEST_PART = 4096;
    std::size_t parts = 1;
    while (parts < 2 * threads && items.size() / (2 * parts) >= SMALLEST_PART)
        parts *= 2;
    if (parts == 1) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    const auto bound = [&](std::size_t part) { return items.size() * part / parts; };
    parallel_for(pool, parts, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p)
            std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(bound(p)),
                             items.begin() + static_cast<std::ptrdiff_t>(bound(p + 1)), less);
    });
    // Neighbours merged in pairs, round by round; a merge keeps the left one's items first
    // among equals, so the order is the stable one.
    std::vector<T> merged(items.size());
    std::vector<T>* from = &items;
    std::vector<T>* to = &merged;
    for (std::size_t width = 1; width < parts; width *= 2) {
        const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
        parallel_for(pool, pairs, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t pair = begin; pair < end; ++pair) {
                const std::size_t lo = bound(2 * width * pair);
                const std::size_t mid = bound(std::min(parts, 2 * width * pair + width));
                const std::size_t hi = bound(std::min(parts, 2 * width * (pair + 1)));
                const auto at = [](std::vector<T>& v, std::size_t i) {
                    return v.begin() + static_cast<std::ptrdiff_t>(i);
                };
                std::merge(at(*from, lo), at(*from, mid), at(*from, mid), at(*from, hi),
                           at(*to, lo), less);
            }
        });
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(merged);
}

// What group_by_key gives: the values grouped by key, and where each key's group starts.
template <typename T> struct key_groups {
    std::vector<T> items;
    std::vector<std::size_t> starts; // key_count + 1 of them: key k's are items[starts[k],
                                     // starts[k + 1])
};

// The values each(i, emit) emits for every item i below count, through emit(key, value) with
// key below key_count, grouped by key in key order, and within a key in item order: what a
// stable sort by key of all the values in item order would give, without a sort's buffer.
// Counted on every thread, then placed on every thread; each must emit the same both times.
template <typename T, typename Each>
key_groups<T> group_by_key(worker_pool* pool, std::size_t count, std::size_t key_count, Each each) {
    // The counts of each range of items by key: few ranges where keys are many, so that the
    // counts stay a small part of what they count.
    constexpr std::size_t COUNT_BUDGET = std::size_t{1} << 19;
    const std::size_t ranges = std::clamp<std::size_t>(
        std::min(static_cast<std::size_t>(pool_threads(pool)), COUNT_BUDGET / (key_count + 1)), 1,
        std::max<std::size_t>(count, 1));
    const auto range_begin = [&](std::size_t r) { return count * r / ranges; };
    std::vector<std::size_t> at(ranges * key_count, 0); // [range][key]: a count, then a place
    parallel_for(pool, ranges, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            std::size_t* counts = at.data() + r * key_count;
            for (std::size_t i = range_begin(r); i < range_begin(r + 1); ++i)
                each(i, [counts](std::size_t key, const T&) { ++counts[key]; });
        }
    });
    key_groups<T> groups;
    groups.starts.assign(key_count + 1, 0);
    std::size_t place = 0;
    for (std::size_t key = 0; key < key_count; ++key) {
        groups.starts[key] = place;
        for (std::size_t r = 0; r < ranges; ++r) {
            const std::size_t n = at[r * key_count + key];
            at[r * key_count + key] = place;
            place += n;
        }
    }
    groups.starts[key_count] = place;
    groups.items.resize(place);
    parallel_for(pool, ranges, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            std::size_t* places = at.data() + r * key_count;
            T* items = groups.items.data();
            for (std::size_t i = range_begin(r); i < range_begin(r + 1); ++i)
                each(i, [places, items](std::size_t key, const T& value) {
                    items[places[key]++] = value;
                });
        }
    });
    return groups;
}
