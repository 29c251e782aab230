// The writers' output buffer: a report holds millions of short pieces, and printf's formatting
// and locking for each of them cost more than building the report.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

struct output {
    static constexpr std::size_t SIZE = 64 * 1024;
    explicit output(FILE* stream) : file(stream), bytes(std::make_unique<char[]>(SIZE)) {}
    // Into text, appended: a block of a view, made on a worker and written by the run later.
    explicit output(std::string& text)
        : file(nullptr), into(&text), bytes(std::make_unique<char[]>(SIZE)) {}
    output(const output&) = delete;
    output& operator=(const output&) = delete;
    ~output() { flush(); }

    // Into the stdio stream, not past it, so the text keeps its place among everything else
    // written there; a failed write leaves ferror set for the caller to find.
    void flush() {
        if (used > 0)
            write(bytes.get(), used);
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
                write(text.data(), text.size());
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

    void put_number(long long value) {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%lld", value);
        put(std::string_view(digits, static_cast<std::size_t>(n)));
    }

    void write(const char* data, std::size_t size) {
        if (into != nullptr)
            into->append(data, size);
        else
            std::fwrite(data, 1, size, file);
    }

    FILE* file;
    std::string* into = nullptr;
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
};
