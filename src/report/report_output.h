// The report's own output buffer: a report holds millions of short pieces, and printf's
// formatting and locking for each of them cost more than building the report.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

struct report_output {
    static constexpr std::size_t SIZE = 64 * 1024;
    char bytes[SIZE];
    std::size_t used = 0;
};

inline report_output report_out;

// Into the stdio stream, not past it, so the text keeps its place among everything else written
// to stdout; a failed write leaves ferror(stdout) set for the run loop to find.
inline void report_flush() {
    if (report_out.used > 0)
        std::fwrite(report_out.bytes, 1, report_out.used, stdout);
    report_out.used = 0;
}

// By length: names may hold any byte, a zero byte included.
inline void report_put(std::string_view text) {
    if (text.empty())
        return; // its data may be null, which memcpy must not see
    if (text.size() > report_output::SIZE - report_out.used) {
        report_flush();
        // A name is kept whole however long it is, so it may not fit even an empty buffer.
        if (text.size() > report_output::SIZE) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return;
        }
    }
    std::memcpy(report_out.bytes + report_out.used, text.data(), text.size());
    report_out.used += text.size();
}

inline void report_put_spaces(std::size_t count) {
    while (count > 0) {
        if (report_out.used == report_output::SIZE)
            report_flush();
        const std::size_t n = std::min(count, report_output::SIZE - report_out.used);
        std::memset(report_out.bytes + report_out.used, ' ', n);
        report_out.used += n;
        count -= n;
    }
}

// Text, then spaces up to width; text as wide or wider gets none.
inline void report_put_padded(std::string_view text, std::size_t width) {
    report_put(text);
    if (text.size() < width)
        report_put_spaces(width - text.size());
}
