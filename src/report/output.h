// The writers' output buffer: a report holds millions of short pieces, and printf's formatting
// and locking for each of them cost more than building the report.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// A part of a text kept in memory: a buffer of the output handed over whole.
struct text_chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool whole = false; // of its own size, not a buffer of output::SIZE
};

// Buffers of output::SIZE passed from the blocks written back to the blocks being made, so
// that the buffers made are those in flight at once, not one per 64 KB of a view: each thread
// would keep the memory of those it made. Under lock.
struct chunk_stock {
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> spare;
};

std::unique_ptr<char[]> take_buffer(chunk_stock& stock);
void give_back(chunk_stock& stock, std::unique_ptr<char[]> buffer);

struct output {
    static constexpr std::size_t SIZE = 64 * 1024;
    explicit output(FILE* stream) : file(stream), bytes(std::make_unique<char[]>(SIZE)) {}
    // Into chunks, appended: a block of a view, made on a worker and written by the run later.
    // Each buffer that fills is handed over as it is, and a new one of the same size taken:
    // texts grown by copying would leave the allocator holes of every size.
    output(std::vector<text_chunk>& chunks, chunk_stock& buffers)
        : file(nullptr), into(&chunks), stock(&buffers), bytes(take_buffer(buffers)) {}
    output(const output&) = delete;
    output& operator=(const output&) = delete;
    ~output() {
        flush();
        if (stock != nullptr)
            give_back(*stock, std::move(bytes));
    }

    // Into the stdio stream, not past it, so the text keeps its place among everything else
    // written there; a failed write leaves ferror set for the caller to find.
    void flush() {
        if (used > 0 && into != nullptr) {
            into->push_back({std::move(bytes), used, false});
            bytes = take_buffer(*stock);
        } else if (used > 0) {
            std::fwrite(bytes.get(), 1, used, file);
        }
        used = 0;
    }

    // By length: names may hold any byte, a zero byte included.
    void put(std::string_view text) {
        if (text.empty())
            return; // its data may be null, which memcpy must not see
        // A name is kept whole however long it is, so it may not fit even an empty buffer; a
        // text as large as the buffer (a block of a view) goes out without a copy.
        if (text.size() >= SIZE) {
            flush();
            write(text.data(), text.size());
            return;
        }
        if (text.size() > SIZE - used)
            flush();
        std::memcpy(bytes.get() + used, text.data(), text.size());
        used += text.size();
    }

    void put(char c) {
        if (used == SIZE)
            flush();
        bytes[used++] = c;
    }

    void put_spaces(std::size_t count) {
        while (count > 0) {
            if (used == SIZE)
                flush();
            const std::size_t n = std::min(count, SIZE - used);
            std::memset(bytes.get() + used, ' ', n);
            used += n;
            count -= n;
        }
    }

    // Text, then spaces up to width; text as wide or wider gets none.
    void put_padded(std::string_view text, std::size_t width) {
        put(text);
        if (text.size() < width)
            put_spaces(width - text.size());
    }

    // Without printf: a page of source writes three numbers a line.
    void put_number(long long value) {
        char digits[24];
        char* at = digits + sizeof digits;
        unsigned long long left = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
        do {
            *--at = static_cast<char>('0' + left % 10);
            left /= 10;
        } while (left != 0);
        if (value < 0)
            *--at = '-';
        put(std::string_view(at, static_cast<std::size_t>(digits + sizeof digits - at)));
    }

    // What does not fit a buffer, after a flush.
    void write(const char* data, std::size_t size) {
        if (into == nullptr) {
            std::fwrite(data, 1, size, file);
            return;
        }
        text_chunk whole{std::make_unique<char[]>(size), size, true};
        std::memcpy(whole.bytes.get(), data, size);
        into->push_back(std::move(whole));
    }

    FILE* file;
    std::vector<text_chunk>* into = nullptr;
    chunk_stock* stock = nullptr;
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
};
