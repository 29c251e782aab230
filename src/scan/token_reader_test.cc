// The token reader: token codes, the token buffer and the line number.
#include "scan/token_reader.h"

#include "common/scan_state.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;

namespace {

// One token as the reader must give it: its code, the buffer and the line number after it.
struct want_token {
    token_code code;
    std::string_view token;
    int line;
};

struct token_case {
    std::string_view input;
    std::vector<want_token> tokens; // up to and including the first end-of-file token
};

const token_case token_cases[] = {
    {"proc Proc PROC",
     {{TOK_PROC, "proc", 1}, {TOK_PROC, "Proc", 1}, {TOK_PROC, "PROC", 1}, {TOK_OTHER, "PROC", 1}}},
    {"PROCS PLAYER", {{TOK_WORD, "PROCS", 1}, {TOK_WORD, "PLAYER", 1}, {TOK_OTHER, "PLAYER", 1}}},
    {"play AUTOLIB ReadLib proc EndProc query ENDQUERY text endText Immediate",
     {{TOK_PLAY, "play", 1},
      {TOK_AUTOLIB, "AUTOLIB", 1},
      {TOK_READLIB, "ReadLib", 1},
      {TOK_PROC, "proc", 1},
      {TOK_ENDPROC, "EndProc", 1},
      {TOK_QUERY, "query", 1},
      {TOK_ENDQUERY, "ENDQUERY", 1},
      {TOK_TEXT, "text", 1},
      {TOK_ENDTEXT, "endText", 1},
      {TOK_IMMEDIATE, "Immediate", 1},
      {TOK_OTHER, "Immediate", 1}}},
    // A keyword with more word characters after it is another word.
    {"PLAY. PROC1 TEXT_ READLIB$",
     {{TOK_WORD, "PLAY.", 1},
      {TOK_WORD, "PROC1", 1},
      {TOK_WORD, "TEXT_", 1},
      {TOK_WORD, "READLIB$", 1},
      {TOK_OTHER, "READLIB$", 1}}},
    {"DO_IT!", {{TOK_WORD, "DO_IT!", 1}, {TOK_OTHER, "DO_IT!", 1}}},
    {"x.y$", {{TOK_WORD, "x.y$", 1}, {TOK_OTHER, "x.y$", 1}}},
    {"a1b2", {{TOK_WORD, "a1b2", 1}, {TOK_OTHER, "a1b2", 1}}},
    {"a.b(", {{TOK_WORD, "a.b", 1}, {TOK_LPAREN, "a.b", 1}, {TOK_OTHER, "a.b", 1}}},
    {"_name", {{TOK_OTHER, "", 1}, {TOK_WORD, "name", 1}, {TOK_OTHER, "name", 1}}},
    {"$x", {{TOK_OTHER, "", 1}, {TOK_WORD, "x", 1}, {TOK_OTHER, "x", 1}}},
    {"123", {{TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}}},
    // Single-character tokens leave the buffer as it was.
    {"w();\"+=",
     {{TOK_WORD, "w", 1},
      {TOK_LPAREN, "w", 1},
      {TOK_RPAREN, "w", 1},
      {TOK_SEMICOLON, "w", 1},
      {TOK_QUOTE, "w", 1},
      {TOK_PLUS, "w", 1},
      {TOK_EQUALS, "w", 1},
      {TOK_OTHER, "w", 1}}},
    {"", {{TOK_OTHER, "", 1}}},
    {" \t \r\n", {{TOK_OTHER, "", 2}}},
    // The line feed that ends a word is counted by the next token.
    {"a\nb\nc", {{TOK_WORD, "a", 1}, {TOK_WORD, "b", 2}, {TOK_WORD, "c", 3}, {TOK_OTHER, "c", 3}}},
    {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n",
     {{TOK_WORD, "a", 1},
      {TOK_WORD, "b", 2},
      {TOK_WORD, "c", 3},
      {TOK_WORD, "d", 4},
      {TOK_WORD, "e", 5},
      {TOK_WORD, "f", 6},
      {TOK_WORD, "g", 7},
      {TOK_WORD, "h", 8},
      {TOK_WORD, "i", 9},
      {TOK_WORD, "j", 10},
      {TOK_OTHER, "j", 11}}},
    {"a\r\nb\r\n", {{TOK_WORD, "a", 1}, {TOK_WORD, "b", 2}, {TOK_OTHER, "b", 3}}},
    // A lone carriage return is a blank, not a line end, and it ends a word.
    {"a\rb\r", {{TOK_WORD, "a", 1}, {TOK_WORD, "b", 1}, {TOK_OTHER, "b", 1}}},
    {"a\r\r\nb", {{TOK_WORD, "a", 1}, {TOK_WORD, "b", 2}, {TOK_OTHER, "b", 2}}},
    {"\n\r\r\n\n\nx", {{TOK_WORD, "x", 5}, {TOK_OTHER, "x", 5}}},
    // Form feed and vertical tab are not blanks.
    {"\f\va", {{TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}, {TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}}},
    // Ctrl-Z ends the file: nothing after it is read, line feeds included.
    {"a\x1A b\nc", {{TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}}},
    {"ab\x1A"
     "cd",
     {{TOK_WORD, "ab", 1}, {TOK_OTHER, "ab", 1}}},
    {"a\r\x1A\nb", {{TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}}},
    {"\x1A", {{TOK_OTHER, "", 1}}},
    // Bytes 0x80-0xFF are characters of no class; 0xFF is not the end of the file.
    {"\x80\xff\xe9",
     {{TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}}},
    {"\xff"
     "a",
     {{TOK_OTHER, "", 1}, {TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}}},
    {"caf\xe9s",
     {{TOK_WORD, "caf", 1}, {TOK_OTHER, "caf", 1}, {TOK_WORD, "s", 1}, {TOK_OTHER, "s", 1}}},
    // A zero byte is an ordinary character: it ends a word but not the file.
    {"a\0b"sv, {{TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}, {TOK_WORD, "b", 1}, {TOK_OTHER, "b", 1}}},
    {"\0\n\0x"sv,
     {{TOK_OTHER, "", 1}, {TOK_OTHER, "", 2}, {TOK_WORD, "x", 2}, {TOK_OTHER, "x", 2}}},
};

class TokenReader : public ::testing::Test {
  protected:
    void SetUp() override { reset_state(); }
};

TEST_F(TokenReader, GivesTokensBufferAndLine) {
    for (const token_case& c : token_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        reset_state();
        open_script_text(c.input);
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            SCOPED_TRACE("token " + std::to_string(i));
            const want_token& want = c.tokens[i];
            EXPECT_EQ(want.code, next_token());
            EXPECT_EQ(want.token, scan.token);
            EXPECT_EQ(want.line, scan.line);
        }
        EXPECT_TRUE(scan.at_end);
        // End of file stays end of file, and leaves buffer and line alone.
        const want_token& last = c.tokens.back();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(TOK_OTHER, next_token());
            EXPECT_EQ(last.token, scan.token);
            EXPECT_EQ(last.line, scan.line);
        }
    }
}

TEST_F(TokenReader, HighByteIsNotEndOfFile) {
    open_script_text("\xff");
    EXPECT_EQ(TOK_OTHER, next_token());
    EXPECT_FALSE(scan.at_end);
    EXPECT_EQ(TOK_OTHER, next_token());
    EXPECT_TRUE(scan.at_end);
}

TEST_F(TokenReader, SkipBlanksCountsLineFeedsAndKeepsTheCharacter) {
    open_script_text(" \t\r\n\r\n\n x");
    EXPECT_EQ('x', skip_blanks());
    EXPECT_EQ('x', scan.last_char);
    EXPECT_EQ(4, scan.line);
    EXPECT_FALSE(scan.at_end);

    open_script_text("\n  ");
    EXPECT_EQ(EOF, skip_blanks());
    EXPECT_EQ(EOF, scan.last_char);
    EXPECT_EQ(2, scan.line);
    EXPECT_TRUE(scan.at_end);
}

TEST_F(TokenReader, PushedBackCharacterIsReadAgainOnce) {
    open_script_text("x");
    EXPECT_EQ('x', read_char());
    push_back('x');
    EXPECT_EQ('x', read_char());
    EXPECT_EQ(EOF, read_char());
    EXPECT_TRUE(scan.at_end);
    push_back(EOF);
    EXPECT_EQ(EOF, read_char());

    // A pushed-back character comes before the rest of the input, even inside a word.
    open_script_text("bc d");
    push_back('a');
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ("abc", scan.token);
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ("d", scan.token);
}

TEST_F(TokenReader, PushedBackLineFeedIsCountedOnce) {
    open_script_text("a\nb");
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ(1, scan.line);
    EXPECT_EQ('b', skip_blanks());
    EXPECT_EQ(2, scan.line);
    push_back('b');
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ("b", scan.token);
    EXPECT_EQ(2, scan.line);
}

TEST_F(TokenReader, KeepsAVeryLongWordWhole) {
    std::string word;
    for (int i = 0; i < 100000; ++i)
        word += static_cast<char>('a' + i % 26);
    open_script_text(word + "(\nx");
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ(word, scan.token);
    EXPECT_EQ(TOK_LPAREN, next_token());
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ("x", scan.token);
    EXPECT_EQ(2, scan.line);
}

struct literal_case {
    std::string_view input; // starts just after the opening quote
    std::string_view text;  // the literal's text in the buffer
    token_code after;       // the token that follows it
    std::string_view after_token;
    int line; // after the following token
};

const literal_case literal_cases[] = {
    {"menu\" x", "menu", TOK_WORD, "x", 1},
    {"\"x", "", TOK_WORD, "x", 1},
    {"\" \"y\"", "", TOK_QUOTE, "", 1},
    // Line feeds inside a literal are not lines.
    {"two\nlines\" x", "two\nlines", TOK_WORD, "x", 1},
    {"a\r\nb\"\nx", "a\nb", TOK_WORD, "x", 2},
    {"c:\\\\app\\\\\"", "c:\\\\app\\\\", TOK_OTHER, "c:\\\\app\\\\", 1},
    {" a;b(c)+= \"", " a;b(c)+= ", TOK_OTHER, " a;b(c)+= ", 1},
    // No escapes: a backslash does not keep the quote from ending the literal.
    {"a\\\"b", "a\\", TOK_WORD, "b", 1},
    {"open", "open", TOK_OTHER, "open", 1},
    {"ab\x1A"
     "cd\"",
     "ab", TOK_OTHER, "ab", 1},
    {"\x80\0\xff\"z"sv, "\x80\0\xff"sv, TOK_WORD, "z", 1},
};

TEST_F(TokenReader, ReadsLiteralBodies) {
    for (const literal_case& c : literal_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        reset_state();
        scan.token = "previous";
        open_script_text(c.input);
        read_literal();
        EXPECT_EQ(c.text, scan.token);
        EXPECT_EQ(1, scan.line);
        EXPECT_EQ(c.after, next_token());
        EXPECT_EQ(c.after_token, scan.token);
        EXPECT_EQ(c.line, scan.line);
    }
}

TEST_F(TokenReader, KeepsAVeryLongLiteralWhole) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += (i % 1000 == 999) ? '\n' : static_cast<char>('A' + i % 26);
    open_script_text("\"" + text + "\" x");
    EXPECT_EQ(TOK_QUOTE, next_token());
    read_literal();
    EXPECT_EQ(text, scan.token);
    EXPECT_EQ(1, scan.line);
    EXPECT_EQ(TOK_WORD, next_token());
    EXPECT_EQ("x", scan.token);
}

} // namespace

// Passing over a literal without its tokens must leave the reader exactly where taking the
// tokens up to the quote leaves it: same line, same end state, same text still to read.
TEST_F(TokenReader, SkipPastQuoteMatchesTakingTokens) {
    const char alphabet[] = {'a',  'Z', '1', '_', '.', ' ',    '\t',   '\n',
                             '\r', '"', ';', '(', '+', '\x1a', '\x80', '\0'};
    unsigned seed = 12345;
    const auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(next_random() % 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[next_random() % sizeof alphabet];
        // Start part way in, with a character pushed back, as after a word.
        const std::size_t start = text.empty() ? 0 : next_random() % (text.size() + 1);
        const bool push = next_random() % 2 == 0;
        SCOPED_TRACE(::testing::PrintToString(text) + " from " + std::to_string(start));

        const auto begin = [&] {
            reset_state();
            open_script_text(text);
            for (std::size_t i = 0; i < start; ++i)
                read_char();
            if (push)
                push_back(read_char());
        };
        const auto rest = [] {
            std::string left;
            for (int c = read_char(); c != EOF; c = read_char())
                left += static_cast<char>(c);
            return left;
        };

        begin();
        while (next_token() != TOK_QUOTE && !scan.at_end) {
        }
        const int want_line = scan.line;
        const bool want_end = scan.at_end;
        const std::string want_rest = rest();

        begin();
        skip_past_quote();
        EXPECT_EQ(want_line, scan.line);
        EXPECT_EQ(want_end, scan.at_end);
        EXPECT_EQ(want_rest, rest());
    }
}

// Every keyword in any case, and every word one letter away from one, against a plain search
// of the keyword list.
TEST(ClassifyWord, AgreesWithASearchOfTheKeywords) {
    const std::pair<std::string_view, token_code> keywords[] = {
        {"PLAY", TOK_PLAY},           {"AUTOLIB", TOK_AUTOLIB}, {"READLIB", TOK_READLIB},
        {"PROC", TOK_PROC},           {"ENDPROC", TOK_ENDPROC}, {"QUERY", TOK_QUERY},
        {"ENDQUERY", TOK_ENDQUERY},   {"TEXT", TOK_TEXT},       {"ENDTEXT", TOK_ENDTEXT},
        {"IMMEDIATE", TOK_IMMEDIATE},
    };
    const auto search = [&](std::string_view word) {
        for (const auto& [keyword, code] : keywords) {
            if (name_compare(word, keyword) == 0)
                return code;
        }
        return TOK_WORD;
    };
    std::vector<std::string> words = {"", "P", "PLA", "PLAYS", "ENDPROCS", "IMMEDIAT"};
    for (const auto& [keyword, code] : keywords) {
        std::string lower(keyword), mixed(keyword);
        for (std::size_t i = 0; i < lower.size(); ++i) {
            lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
            if (i % 2 == 1)
                mixed[i] = lower[i];
        }
        words.insert(words.end(), {std::string(keyword), lower, mixed});
        for (std::size_t i = 0; i < keyword.size(); ++i) {
            for (const char c : {'A', 'Z', '_', '@', '\xC5'}) {
                std::string changed(keyword);
                changed[i] = c;
                words.push_back(changed);
            }
            words.push_back(std::string(keyword).erase(i, 1));
            words.push_back(std::string(keyword).insert(i, 1, 'E'));
        }
    }
    for (const std::string& word : words)
        EXPECT_EQ(search(word), classify_word(word)) << word;
}
