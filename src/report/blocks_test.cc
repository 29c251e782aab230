// Blocks of a view made on many threads give the bytes one thread writes straight out.
#include "report/blocks.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Item i: empty for some, a name long enough for others to pass the output's own buffer.
void put_item(output& out, std::size_t i) {
    // Items 3, 10 and 17 write nothing, so a block of one item can be empty.
    if (i % 7 == 3)
        return;
    // Item 17 has already returned as empty, since 17 % 7 is 3; the first long one is item 67, so
    // of the counts tested only 301 has long items.
    if (i % 50 == 17) {
        out.put(std::string(output::SIZE + i, static_cast<char>('a' + i % 26)));
        return;
    }
    out.put("item ");
    out.put_number(static_cast<long long>(i));
    out.put_spaces(i % 5);
    out.put('\n');
}

std::string written(worker_pool* pool, std::size_t count, std::size_t block_items) {
    captured_stream stream;
    {
        // The inner scope ends the output's life before the stream's text is read, so whatever it
        // writes as it closes is in the result.
        output out(stream.stream);
        out.put("head\n");
        put_in_blocks(pool, out, count, block_items,
                      [](std::size_t begin, std::size_t end, output& into) {
                          for (std::size_t i = begin; i < end; ++i)
                              put_item(into, i);
                      });
        out.put("tail\n");
    }
    return stream.text();
}

TEST(Blocks, EveryBlockSizeAndThreadCountGivesTheBytesOfOneThread) {
    for (const std::size_t count : {0, 1, 2, 3, 64, 65, 301}) {
        const std::string serial = written(nullptr, count, 64);
        for (const int threads : {1, 2, 4, 9}) {
            worker_pool pool(threads);
            // A forced size of 0 leaves the block_items argument in charge, as the failure message
            // reckons too.
            for (const std::size_t forced : {0, 1, 2, 3, 64}) {
                pool.block_items = forced;
                for (const std::size_t block_items : {1, 5, 64, 1000}) {
                    ASSERT_EQ(serial, written(&pool, count, block_items))
                        << count << " items, " << threads << " threads, blocks of "
                        << (forced != 0 ? forced : block_items);
                }
            }
        }
    }
}

TEST(Blocks, AnOutputIntoChunksKeepsWhatItIsGivenInOrder) {
    std::vector<text_chunk> chunks;
    chunk_stock stock;
    {
        output into(chunks, stock);
        into.put("a");
        // One byte more than SIZE, between short pieces: the order has to survive a text that does
        // not fit whole.
        into.put(std::string(output::SIZE + 1, 'b'));
        into.put_spaces(output::SIZE);
        into.put_number(-12);
    }
    std::string text;
    for (const text_chunk& chunk : chunks) {
        // An empty chunk would leave the joined text right, so it is looked for by itself.
        EXPECT_GT(chunk.size, 0u);
        text.append(chunk.bytes.get(), chunk.size);
    }
    EXPECT_EQ("a" + std::string(output::SIZE + 1, 'b') + std::string(output::SIZE, ' ') + "-12",
              text);
}

} // namespace
