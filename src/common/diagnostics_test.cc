// The progress said of every script, on standard error and in the log.
#include "common/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A stream held in memory; its text once closed.
struct memory_stream {
    char* bytes = nullptr;
    std::size_t size = 0;
    FILE* file = open_memstream(&bytes, &size);
    std::string text() {
        std::fflush(file);
        return std::string(bytes, size);
    }
    ~memory_stream() {
        std::fclose(file);
        std::free(bytes);
    }
};

TEST(Progress, EachScriptIsSaidOnStandardErrorAndInTheLog) {
    struct {
        bool quiet;
        std::string_view script;
        int lines;
        std::string_view err;
        std::string_view log;
    } const cases[] = {
        {false, "main", 201, ">>Processing main\n  201 lines\n\n", ">>main\n  201 lines\n\n"},
        {true, "menu", 0, "", ">>menu\n  0 lines\n\n"},
        {false, "", -3, ">>Processing \n  -3 lines\n\n", ">>\n  -3 lines\n\n"},
        // As a C string: a name is said up to a NUL byte.
        {false, std::string_view("ab\0cd", 5), 2147483647,
         ">>Processing ab\n  2147483647 lines\n\n", ">>ab\n  2147483647 lines\n\n"},
    };
    for (const auto& c : cases) {
        memory_stream err, log;
        diagnostics d;
        d.err = err.file;
        d.log = log.file;
        d.quiet = c.quiet;
        say_processing(d, c.script);
        say_line_count(d, c.lines);
        EXPECT_EQ(c.err, err.text()) << c.script;
        EXPECT_EQ(c.log, log.text()) << c.script;
    }
}

TEST(Progress, NoLogIsNoLoss) {
    memory_stream err;
    diagnostics d;
    d.err = err.file;
    say_processing(d, "main");
    say_line_count(d, 7);
    EXPECT_EQ(">>Processing main\n  7 lines\n\n", err.text());
}

} // namespace
