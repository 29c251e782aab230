// Reading files as DOS text.
#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BUFFER = DOS_TEXT_BUFFER; // where refills happen

FILE* file_holding(std::string_view bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// Every character up to the first EOF.
std::string read_all(dos_text& in) {
    std::string text;
    for (int c; (c = dos_text_get(in)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

std::string read_as_dos_text(std::string_view bytes, std::size_t fill_size = BUFFER) {
    FILE* file = file_holding(bytes);
    dos_text in;
    in.fill_size = fill_size;
    dos_text_open(in, file);
    std::string text = read_all(in);
    EXPECT_FALSE(in.failed);
    std::fclose(file);
    return text;
}

struct text_case {
    const char* what;
    std::string bytes;
    std::string want;
};

TEST(DosText, TranslatesLineEndsAndStopsAtCtrlZ) {
    const text_case cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb", "a\rb"},
        {"CR CR LF", "\r\r\n", "\r\n"},
        {"LF CR", "a\n\rb", "a\n\rb"},
        {"CR at the very end", "a\r", "a\r"},
        {"only a CR", "\r", "\r"},
        {"Ctrl-Z ends the file",
         "ab\x1A"
         "cd\r\n",
         "ab"},
        {"Ctrl-Z first",
         "\x1A"
         "abc",
         ""},
        {"CR before Ctrl-Z", "a\r\x1A", "a\r"},
        {"Ctrl-Z between CR and LF", "a\r\x1A\n", "a\r"},
        {"high bytes are ordinary", "\xff\x80\xe4", "\xff\x80\xe4"},
        {"zero byte is ordinary", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty file", "", ""},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Short reads put the end of the buffer between every two bytes.
        for (std::size_t fill_size : {BUFFER, std::size_t{1}, std::size_t{2}, std::size_t{3}})
            EXPECT_EQ(c.want, read_as_dos_text(c.bytes, fill_size)) << "reads of " << fill_size;
    }
}

TEST(DosText, HighByteIsNotMistakenForEof) {
    FILE* file = file_holding("\xff");
    dos_text in;
    dos_text_open(in, file);
    EXPECT_EQ(0xFF, dos_text_get(in));
    EXPECT_EQ(EOF, dos_text_get(in));
    std::fclose(file);
}

TEST(DosText, LineEndsAcrossTheBufferBoundary) {
    const std::string fill(BUFFER - 1, 'x');
    const text_case cases[] = {
        {"CR LF split by the refill", fill + "\r\ny", fill + "\ny"},
        {"CR last of the buffer, then text", fill + "\rz", fill + "\rz"},
        {"CR last byte of a full buffer and of the file", fill + "\r", fill + "\r"},
        {"Ctrl-Z first of the second buffer", fill + "x\x1A" + "more", fill + "x"},
        {"Ctrl-Z last of the first buffer", fill + "\x1A" + "more", fill},
        {"CR LF at the start of the second buffer", fill + "x\r\n", fill + "x\n"},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want, read_as_dos_text(c.bytes));
    }
}

TEST(DosText, ManyBuffersOfCrLfLines) {
    std::string bytes, want;
    for (int i = 0; i < 40000; ++i) {
        const std::string line = "line " + std::to_string(i);
        bytes += line + "\r\n";
        want += line + "\n";
    }
    ASSERT_GT(bytes.size(), 4 * BUFFER);
    EXPECT_EQ(want, read_as_dos_text(bytes));
}

TEST(DosText, EndOfFileIsSticky) {
    FILE* file = file_holding("a\x1A"
                              "bc");
    dos_text in;
    dos_text_open(in, file);
    EXPECT_EQ('a', dos_text_get(in));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(EOF, dos_text_get(in));
    EXPECT_TRUE(in.at_end);
    EXPECT_FALSE(in.failed);
    std::fclose(file);
}

TEST(DosText, NoFileReadsAsEmpty) {
    dos_text in;
    dos_text_open(in, nullptr);
    EXPECT_EQ(EOF, dos_text_get(in));
    EXPECT_FALSE(in.failed);
}

TEST(DosText, ReopeningStartsAfresh) {
    FILE* first = file_holding("a\x1A"
                               "b");
    FILE* second = file_holding("c\r\nd");
    dos_text in;
    dos_text_open(in, first);
    EXPECT_EQ("a", read_all(in));
    dos_text_open(in, second);
    EXPECT_EQ("c\nd", read_all(in));
    std::fclose(first);
    std::fclose(second);
}

// A stream whose reads hand out the given pieces in turn, then end.
struct scripted_reads {
    std::vector<std::string> pieces; // read_error stands for a read that fails
    std::size_t next = 0;
};

const std::string read_error = "\x01error";

ssize_t scripted_read(void* cookie, char* buf, std::size_t size) {
    auto* reads = static_cast<scripted_reads*>(cookie);
    if (reads->next >= reads->pieces.size())
        return 0;
    const std::string& piece = reads->pieces[reads->next++];
    if (piece == read_error)
        return -1;
    const std::size_t n = piece.size() < size ? piece.size() : size;
    std::memcpy(buf, piece.data(), n);
    return static_cast<ssize_t>(n);
}

FILE* scripted_file(scripted_reads& reads) {
    cookie_io_functions_t io{};
    io.read = scripted_read;
    return fopencookie(&reads, "r", io);
}

TEST(DosText, ReadErrorIsReportedAsFailed) {
    scripted_reads reads{{"ab\r", read_error, read_error}};
    FILE* file = scripted_file(reads);
    ASSERT_NE(nullptr, file);
    dos_text in;
    dos_text_open(in, file);
    EXPECT_EQ("ab\r", read_all(in));
    EXPECT_TRUE(in.failed);
    EXPECT_TRUE(in.at_end);
    EXPECT_EQ(EOF, dos_text_get(in));
    std::fclose(file);
}

TEST(DosText, ReadErrorAtTheStartIsReportedAsFailed) {
    scripted_reads reads{{read_error, read_error}};
    FILE* file = scripted_file(reads);
    ASSERT_NE(nullptr, file);
    dos_text in;
    dos_text_open(in, file);
    EXPECT_EQ(EOF, dos_text_get(in));
    EXPECT_TRUE(in.failed);
    std::fclose(file);
}

TEST(DosText, NothingIsReadAfterAReadError) {
    // The data after the failed read must not be taken for the rest of the script.
    scripted_reads reads{{"ab", read_error, "zz"}};
    FILE* file = scripted_file(reads);
    ASSERT_NE(nullptr, file);
    dos_text in;
    dos_text_open(in, file);
    EXPECT_EQ("ab", read_all(in));
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(EOF, dos_text_get(in));
    std::fclose(file);
}

TEST(DosText, EndOfFileIsNotAnError) {
    scripted_reads reads{{"ab", "cd"}};
    FILE* file = scripted_file(reads);
    ASSERT_NE(nullptr, file);
    dos_text in;
    dos_text_open(in, file);
    EXPECT_EQ("abcd", read_all(in));
    EXPECT_FALSE(in.failed);
    std::fclose(file);
}

} // namespace
