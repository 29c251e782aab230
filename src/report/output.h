// The writers' output buffer: a report holds millions of short pieces, and printf's formatting
// and locking for each of them cost more than building the report.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

struct output {
    static constexpr std::size_t SIZE = 64 * 1024;
    explicit output(FILE* stream) : file(stream), bytes(std::make_unique<char[]>(SIZE)) {}
    output(const output&) = delete;
    output& operator=(const output&) = delete;
    ~output() { flush(); }

    // Into the stdio stream, not past it, so the text keeps its place among everything else
    // written there; a failed write leaves ferror set for the caller to find.
    void flush() {
        if (used > 0)
            std::fwrite(bytes.get(), 1, used, file);
        used = 0;
    }

    // By length: names may hold any byte, a zero byte included.
    void put(std::string_view text) {
        if (text.empty())
            return; // its data may be null, which memcpy must not see
        if (text.size() > SIZE - used) {
            flush();
            // A name is kept whole however long it is, so it may not fit even an empty buffer.
            if (text.size() > SIZE) {
                std::fwrite(text.data(), 1, text.size(), file);
                return;
            }
        }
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

    FILE* file;
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
};
