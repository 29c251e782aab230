// The kept lines of a text, found by offset.
#include "xref/source_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that keep_lines stores just the lines holding the offsets it is given, and that find_line
// turns an offset back into a line number, a column and a trimmed text. Lines go into the sources
// either directly under a script number, or through a kept_lines that take_lines then hands over.
// Each test builds its own sources, so none depends on another. A line number of 0 stands for a
// line that was not kept.
struct line_case {
    std::uint32_t offset;
    int line;
    int column; // 0: not asked
    const char* text;
};

TEST(SourceText, EachOffsetFindsItsLineTrimmedAndItsColumnInTheWholeLine) {
    // The lines start at 0, 12, 14 and 30, so offset 18 has column 18 - 14 + 1 = 5. Trimming
    // changes the text alone: offset 8 keeps column 9 although the two leading blanks are gone
    // from the text.
    const std::string text = "  PLAY \"a\"\r\n\r\n\tx = Total(1) \r\nlast";
    script_sources sources;
    // The offsets are out of order, and 200 lies beyond the 34 bytes of the text.
    std::vector<std::uint32_t> offsets = {30, 0, 18, 8, 13, 11, 200};
    keep_lines(sources, 7, text, offsets);
    const line_case cases[] = {
        {0, 1, 1, "PLAY \"a\""},
        {8, 1, 9, "PLAY \"a\""},
        {11, 1, 12, "PLAY \"a\""}, // its line feed
        {13, 2, 2, ""},
        {18, 3, 5, "x = Total(1)"}, // a tab is one byte
        {30, 4, 1, "last"},
        {200, 4, 0, "last"}, // past the end: the last line
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.offset);
        const source_line found = find_line(sources, 7, c.offset);
        EXPECT_EQ(c.line, found.line);
        if (c.column != 0) {
            EXPECT_EQ(c.column, found.column);
        }
        EXPECT_EQ(c.text, found.text);
    }
}

TEST(SourceText, LinesNotKeptAreNotFound) {
    const std::string text = "one\ntwo\nthree\n";
    script_sources sources;
    std::vector<std::uint32_t> offsets = {8};
    keep_lines(sources, 1, text, offsets);
    EXPECT_EQ(3, find_line(sources, 1, 9).line);
    EXPECT_EQ(0, find_line(sources, 1, 4).line);
    EXPECT_EQ(0, find_line(sources, 2, 8).line);
}

TEST(SourceText, LinesTakenForAScriptThatHasSomeAreMergedInOffsetOrder) {
    const std::string text = "one\ntwo\nthree\nfour\n";
    script_sources sources;
    std::vector<std::uint32_t> first = {4, 14};
    keep_lines(sources, 1, text, first);
    kept_lines more;
    std::vector<std::uint32_t> second = {0, 5, 15};
    keep_lines(more, text, second);
    take_lines(sources, 1, more);
    EXPECT_TRUE(more.lines.empty());
    ASSERT_EQ(1u, sources.files.size());
    std::vector<int> lines;
    for (const kept_line& l : lines_of(sources, 1))
        lines.push_back(l.line);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), lines);
    EXPECT_EQ("one", find_line(sources, 1, 2).text);
    EXPECT_EQ("two", find_line(sources, 1, 6).text);
    EXPECT_EQ("four", find_line(sources, 1, 15).text);
    EXPECT_EQ(0, find_line(sources, 1, 9).line);
}

// Each file's lines and texts lie in one block for all: taken one after the other, each file
// still finds its own.
TEST(SourceText, FilesKeptOneAfterTheOtherEachFindTheirOwnLines) {
    const std::string first = "alpha\nbeta\n";
    const std::string second = "  gamma  \ndelta";
    script_sources sources;
    kept_lines lines;
    std::vector<std::uint32_t> offsets = {7, 0};
    keep_lines(lines, first, offsets);
    // Scripts 4, 2 and 9 are added in neither rising nor falling order, and lines is filled again
    // after take_lines has emptied it.
    take_lines(sources, 4, lines);
    offsets = {12};
    keep_lines(lines, second, offsets);
    take_lines(sources, 2, lines);
    std::vector<std::uint32_t> again = {3};
    keep_lines(sources, 9, second, again);
    EXPECT_EQ("alpha", find_line(sources, 4, 1).text);
    EXPECT_EQ("beta", find_line(sources, 4, 6).text);
    // Offset 3 is on the first line of second, which was kept for script 9 but not for script 2.
    EXPECT_EQ(0, find_line(sources, 2, 3).line);
    EXPECT_EQ(2, find_line(sources, 2, 12).line);
    EXPECT_EQ("delta", find_line(sources, 2, 12).text);
    EXPECT_EQ("gamma", find_line(sources, 9, 3).text);
    EXPECT_EQ(4, find_line(sources, 9, 3).column);
    EXPECT_EQ(0, find_line(sources, 9, 12).line);
}

TEST(SourceText, AnEmptyTextHasOneEmptyLine) {
    script_sources sources;
    std::vector<std::uint32_t> offsets = {0};
    keep_lines(sources, 1, "", offsets);
    const source_line found = find_line(sources, 1, 0);
    EXPECT_EQ(1, found.line);
    EXPECT_EQ("", found.text);
}

} // namespace
