// DOS text held whole.
#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Checks make_dos_text in three ways: short texts with their answers written out, a long text
// built side by side with its answer, and random texts compared with a plain byte loop that states
// the rules. Only the public function is called, so the block loops that the build has are the
// ones tested.
struct text_case {
    const char* what;
    std::string bytes;
    std::string want;
};

TEST(DosText, TranslatesLineEndsAndStopsAtCtrlZ) {
    // Each text is shorter than 8 bytes, so at most the closing byte loop of make_dos_text runs
    // here; the block loops need the longer texts below.
    const text_case cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb", "a\rb"},
        {"CR CR LF", "\r\r\n", "\r\n"},
        {"CR CR", "\r\r", "\r\r"},
        {"LF CR", "a\n\rb", "a\n\rb"},
        {"CR at the very end", "a\r", "a\r"},
        {"only a CR", "\r", "\r"},
        {"CR LF first and last", "\r\nab\r\n", "\nab\n"},
        {"Ctrl-Z ends the file",
         "ab\x1A"
         "cd\r\n",
         "ab"},
        {"Ctrl-Z between CR and LF", "a\r\x1A\n", "a\r"},
        {"Ctrl-Z first", "\x1A\r\n", ""},
        {"zero bytes are text", std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
        {"high bytes are text", "\xff\r\n\x80", "\xff\n\x80"},
        {"empty", "", ""},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.bytes;
        make_dos_text(text);
        EXPECT_EQ(c.want, text);
        EXPECT_EQ('\0', text.c_str()[text.size()]);
    }
}

// Every line end of a long text, as a reader of the raw bytes would see them.
TEST(DosText, ManyCrLfLinesAndLoneCrs) {
    std::string bytes, want;
    for (int i = 0; i < 10000; ++i) {
        const std::string line = "line " + std::to_string(i);
        bytes += line + (i % 7 == 0 ? "\r" : "\r\n");
        want += line + (i % 7 == 0 ? "\r" : "\n");
    }
    make_dos_text(bytes);
    EXPECT_EQ(want, bytes);
}

// Byte by byte, as the rules read: the word-at-a-time pass must agree wherever CRs fall.
std::string dos_text_by_bytes(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text += bytes[i];
    }
    return text;
}

TEST(DosText, AgreesWithAByteByByteReadingOnRandomTexts) {
    std::mt19937 random(7);
    // Even rounds draw from the first four entries: half CRs and no Ctrl-Z, so the text keeps its
    // full length. Odd rounds add zero, Ctrl-Z and a high byte.
    const char alphabet[] = {'\r', '\n', 'a', '\r', '\0', '\x1A', '\xff'};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 200, 'x');
        for (char& c : bytes)
            c = alphabet[random() % (round % 2 == 0 ? 4 : sizeof alphabet)];
        std::string text = bytes;
        make_dos_text(text);
        ASSERT_EQ(dos_text_by_bytes(bytes), text) << round;
    }
}

} // namespace
