// A view's lists formatted in blocks on every thread of a pool and written in order, so that
// a view has the same bytes whatever the number of threads.
#pragma once

#include "common/worker_pool.h"
#include "report/output.h"

#include <algorithm>
#include <string_view>
#include <vector>

// The bytes of blocks made ahead of the one written next: a block of a list of thousands may
// weigh megabytes, and a window of them would hold a large part of the view.
constexpr std::size_t BLOCKS_HELD = 64 * output::SIZE;

// Puts the blocks that start at starts (the first at 0, each after the last one's end, and
// count the end of the last) as put_in_blocks does.
template <typename Put>
void put_blocks_at(worker_pool* pool, output& out, const std::vector<std::size_t>& starts,
                   std::size_t count, Put put) {
    const std::size_t blocks = starts.size();
    const auto end_of = [&](std::size_t block) {
        return block + 1 < blocks ? starts[block + 1] : count;
    };
    // Enough blocks ahead that no thread waits for the caller to write: a block's making
    // costs several times its writing.
    const std::size_t window = static_cast<std::size_t>(pool_threads(pool)) + 2;
    std::vector<std::vector<text_chunk>> slots(window);
    chunk_stock stock;
    in_order(
        pool, blocks, window, BLOCKS_HELD,
        [&](std::size_t block, std::size_t slot) {
            slots[slot].clear();
            {
                output into(slots[slot], stock);
                put(starts[block], end_of(block), into);
            }
            std::size_t bytes = 0;
            for (const text_chunk& chunk : slots[slot])
                bytes += chunk.size;
            return bytes;
        },
        [&](std::size_t, std::size_t slot) {
            for (text_chunk& chunk : slots[slot]) {
                out.put(std::string_view(chunk.bytes.get(), chunk.size));
                if (!chunk.whole)
                    give_back(stock, std::move(chunk.bytes));
            }
            slots[slot].clear();
        });
}

// Calls put(begin, end, into) over [0, count) in blocks of about block_items items, each
// block into a text of its own on any thread of the pool, and puts the texts into out in block
// order: the bytes put(0, count, out) would write. With one thread and no block size forced,
// put writes into out directly.
template <typename Put>
void put_in_blocks(worker_pool* pool, output& out, std::size_t count, std::size_t block_items,
                   Put put) {
    const std::size_t forced = pool != nullptr ? pool->block_items : 0;
    if (count == 0)
        return;
    if (pool_threads(pool) == 1 && forced == 0) {
        put(std::size_t{0}, count, out);
        return;
    }
    const std::size_t items = std::max<std::size_t>(1, forced != 0 ? forced : block_items);
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < count; at += items)
        starts.push_back(at);
    put_blocks_at(pool, out, starts, count, put);
}

// The same, in blocks of about weight items each, where item i weighs weight_of(i): an entry
// that names thousands fills a block alone, and entries that name a few share one, so that
// the blocks made at once hold about the same whatever the entries.
template <typename WeightOf, typename Put>
void put_in_weighed_blocks(worker_pool* pool, output& out, std::size_t count, std::size_t weight,
                           WeightOf weight_of, Put put) {
    const std::size_t forced = pool != nullptr ? pool->block_items : 0;
    if (count == 0)
        return;
    if (forced != 0 || pool_threads(pool) == 1) {
        put_in_blocks(pool, out, count, forced, put);
        return;
    }
    std::vector<std::size_t> starts{0};
    std::size_t held = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t w = std::max<std::size_t>(1, weight_of(i));
        if (held > 0 && held + w > weight) {
            starts.push_back(i);
            held = 0;
        }
        held += w;
    }
    put_blocks_at(pool, out, starts, count, put);
}
