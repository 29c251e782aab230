// The token reader: token codes, the token, the line number and the place in the text.
#include "scan/token_reader.h"

#include "common/dos_text.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;

namespace {

// A script as the run loop reads it: the file's bytes made DOS text, held whole, the scanner
// over it. The text must not move while the scanner reads it.
struct reading {
    explicit reading(std::string_view bytes, bool dos = true) : text(bytes) {
        if (dos)
            make_dos_text(text);
        open_scanner(s, text, events);
    }
    reading(const reading&) = delete;
    reading& operator=(const reading&) = delete;

    // What is still unread, read by read_char.
    std::string rest() {
        std::string left;
        for (int c = read_char(s); c != EOF; c = read_char(s))
            left += static_cast<char>(c);
        return left;
    }
    std::size_t offset() const { return static_cast<std::size_t>(s.at - text.data()); }

    std::string text;
    scan_events events;
    scanner s;
};

// One token as the reader must give it: its code, the token and the line number after it.
struct want_token {
    token_code code;
    std::string_view token;
    int line;
};

struct token_case {
    std::string_view input;         // the file's bytes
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
    // Single-character tokens leave the token as it was.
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
    // A zero byte is an ordinary character: it ends a word but not the file, though the text
    // is followed by one.
    {"a\0b"sv, {{TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}, {TOK_WORD, "b", 1}, {TOK_OTHER, "b", 1}}},
    {"\0\n\0x"sv,
     {{TOK_OTHER, "", 1}, {TOK_OTHER, "", 2}, {TOK_WORD, "x", 2}, {TOK_OTHER, "x", 2}}},
    {"a \0"sv, {{TOK_WORD, "a", 1}, {TOK_OTHER, "a", 1}, {TOK_OTHER, "a", 1}}},
    {"\0"sv, {{TOK_OTHER, "", 1}, {TOK_OTHER, "", 1}}},
};

TEST(TokenReader, GivesTokensTokenTextAndLine) {
    for (const token_case& c : token_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        reading r(c.input);
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            SCOPED_TRACE("token " + std::to_string(i));
            const want_token& want = c.tokens[i];
            EXPECT_EQ(want.code, next_token(r.s));
            EXPECT_EQ(want.token, r.s.token);
            EXPECT_EQ(want.line, r.s.line);
        }
        EXPECT_TRUE(at_end(r.s));
        // End of file stays end of file, and leaves token and line alone.
        const want_token& last = c.tokens.back();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(TOK_OTHER, next_token(r.s));
            EXPECT_EQ(last.token, r.s.token);
            EXPECT_EQ(last.line, r.s.line);
            EXPECT_TRUE(at_end(r.s));
        }
    }
}

TEST(TokenReader, OpeningStartsAFreshScript) {
    std::string first = "a\nb\nc(";
    scan_events events;
    scanner s;
    open_scanner(s, first, events);
    while (!at_end(s))
        next_token(s);
    s.pending.push_back({2, 0, statement_kind::play});
    ASSERT_EQ(3, s.line);

    const std::string second = "x";
    scan_events other;
    open_scanner(s, second, other);
    EXPECT_EQ(1, s.line);
    EXPECT_EQ("", s.token);
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(&other, s.sink);
    EXPECT_EQ(second.data(), s.at);
    EXPECT_EQ(second.data() + second.size(), s.end);
    EXPECT_EQ(TOK_WORD, next_token(s));
    EXPECT_EQ("x", s.token);
}

TEST(TokenReader, HighByteIsNotEndOfFile) {
    reading r("\xff"
              "a");
    EXPECT_EQ(0xFF, read_char(r.s));
    EXPECT_FALSE(at_end(r.s));
    EXPECT_EQ('a', read_char(r.s));
    EXPECT_TRUE(at_end(r.s));
    EXPECT_EQ(EOF, read_char(r.s));

    reading high("\xff");
    EXPECT_EQ(TOK_OTHER, next_token(high.s));
    EXPECT_TRUE(at_end(high.s));
    EXPECT_EQ(TOK_OTHER, next_token(high.s));
}

TEST(TokenReader, EmptyTextIsAtItsEndAtOnce) {
    reading r("");
    EXPECT_TRUE(at_end(r.s));
    EXPECT_EQ(EOF, read_char(r.s));
    EXPECT_EQ(EOF, skip_blanks(r.s));
    EXPECT_EQ(1, r.s.line);
}

TEST(TokenReader, SkipBlanksCountsLineFeedsAndReadsTheCharacterAfter) {
    reading r(" \t\r\n\r\n\n x");
    EXPECT_EQ('x', skip_blanks(r.s));
    EXPECT_EQ(4, r.s.line);
    EXPECT_TRUE(at_end(r.s)); // the x was read

    // Not a dos text: a carriage return before a line feed is a blank like any other.
    reading raw(" \t\r\n\r\n\n x y", false);
    EXPECT_EQ('x', skip_blanks(raw.s));
    EXPECT_EQ(4, raw.s.line);
    EXPECT_FALSE(at_end(raw.s));
    EXPECT_EQ(" y", raw.rest());

    reading end("\n  ");
    EXPECT_EQ(EOF, skip_blanks(end.s));
    EXPECT_EQ(2, end.s.line);
    EXPECT_TRUE(at_end(end.s));

    // A zero byte in the text is no blank: it is read, and is not the end.
    reading zero(" \n\0\n"sv);
    EXPECT_EQ(0, skip_blanks(zero.s));
    EXPECT_EQ(2, zero.s.line);
    EXPECT_FALSE(at_end(zero.s));
    EXPECT_EQ(EOF, skip_blanks(zero.s));
    EXPECT_EQ(3, zero.s.line);
}

TEST(TokenReader, PushBackAfterReadCharReadsTheSameCharacterAgain) {
    reading r("xy");
    EXPECT_EQ('x', read_char(r.s));
    push_back(r.s, 'x');
    EXPECT_EQ('x', read_char(r.s));
    EXPECT_EQ('y', read_char(r.s));
    EXPECT_TRUE(at_end(r.s));
    push_back(r.s, 'y');
    EXPECT_FALSE(at_end(r.s));
    EXPECT_EQ('y', read_char(r.s));
    EXPECT_EQ(EOF, read_char(r.s));
    // EOF is never pushed back: the end stays the end.
    push_back(r.s, EOF);
    EXPECT_TRUE(at_end(r.s));
    EXPECT_EQ(EOF, read_char(r.s));

    // A character pushed back in the middle of a word is read as the word's first.
    reading word("bc d");
    EXPECT_EQ('b', read_char(word.s));
    push_back(word.s, 'b');
    EXPECT_EQ(TOK_WORD, next_token(word.s));
    EXPECT_EQ("bc", word.s.token);
    EXPECT_EQ(TOK_WORD, next_token(word.s));
    EXPECT_EQ("d", word.s.token);

    // High bytes and zero bytes come back as themselves.
    reading bytes("\xe9\0"sv);
    EXPECT_EQ(0xE9, read_char(bytes.s));
    push_back(bytes.s, 0xE9);
    EXPECT_EQ(0xE9, read_char(bytes.s));
    EXPECT_EQ(0, read_char(bytes.s));
    push_back(bytes.s, 0);
    EXPECT_EQ(0, read_char(bytes.s));
    EXPECT_EQ(EOF, read_char(bytes.s));
}

TEST(TokenReader, PushedBackCharacterAfterALineFeedIsCountedOnce) {
    reading r("a\nb");
    EXPECT_EQ(TOK_WORD, next_token(r.s));
    EXPECT_EQ(1, r.s.line);
    EXPECT_EQ('b', skip_blanks(r.s));
    EXPECT_EQ(2, r.s.line);
    push_back(r.s, 'b');
    EXPECT_EQ(TOK_WORD, next_token(r.s));
    EXPECT_EQ("b", r.s.token);
    EXPECT_EQ(2, r.s.line);
}

TEST(TokenReader, TokenViewsTheTextItself) {
    reading r("  Foo(");
    EXPECT_EQ(TOK_WORD, next_token(r.s));
    EXPECT_EQ(r.text.data() + 2, r.s.token.data());
    EXPECT_EQ(5u, r.offset());
}

TEST(TokenReader, KeepsAVeryLongWordWhole) {
    std::string word;
    for (int i = 0; i < 100000; ++i)
        word += static_cast<char>('a' + i % 26);
    reading r(word + "(\nx");
    EXPECT_EQ(TOK_WORD, next_token(r.s));
    EXPECT_EQ(word, r.s.token);
    EXPECT_EQ(TOK_LPAREN, next_token(r.s));
    EXPECT_EQ(TOK_WORD, next_token(r.s));
    EXPECT_EQ("x", r.s.token);
    EXPECT_EQ(2, r.s.line);
}

struct literal_case {
    std::string_view input; // the file's bytes from just after the opening quote
    std::string_view text;  // the literal's text in the token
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
    {"open\n\n", "open\n\n", TOK_OTHER, "open\n\n", 1},
    {"", "", TOK_OTHER, "", 1},
    {"ab\x1A"
     "cd\"",
     "ab", TOK_OTHER, "ab", 1},
    {"\x80\0\xff\"z"sv, "\x80\0\xff"sv, TOK_WORD, "z", 1},
};

TEST(TokenReader, ReadsLiteralBodies) {
    for (const literal_case& c : literal_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        reading r(c.input);
        r.s.token = "previous";
        read_literal(r.s);
        EXPECT_EQ(c.text, r.s.token);
        EXPECT_EQ(1, r.s.line);
        EXPECT_EQ(c.after, next_token(r.s));
        EXPECT_EQ(c.after_token, r.s.token);
        EXPECT_EQ(c.line, r.s.line);
    }
}

TEST(TokenReader, KeepsAVeryLongLiteralWhole) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += (i % 1000 == 999) ? '\n' : static_cast<char>('A' + i % 26);
    reading r("\"" + text + "\" x");
    EXPECT_EQ(TOK_QUOTE, next_token(r.s));
    read_literal(r.s);
    EXPECT_EQ(text, r.s.token);
    EXPECT_EQ(1, r.s.line);
    EXPECT_EQ(TOK_WORD, next_token(r.s));
    EXPECT_EQ("x", r.s.token);
}

std::uint32_t next_random(std::uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
}

// Passing over a literal without its tokens must leave the reader exactly where taking the
// tokens up to the quote leaves it: same line, same end state, same text still to read.
TEST(TokenReader, SkipPastQuoteMatchesTakingTokens) {
    const char alphabet[] = {'a',  'Z', '1', '_', '.', ' ',    '\t',   '\n',
                             '\r', '"', ';', '(', '+', '\x1a', '\x80', '\0'};
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(next_random(seed) % 40);
        for (int i = 0; i < length; ++i)
            bytes += alphabet[next_random(seed) % sizeof alphabet];
        std::string text = bytes;
        make_dos_text(text);
        // Start part way in, now and then with a character read and pushed back.
        const std::size_t start = next_random(seed) % (text.size() + 1);
        const bool push = next_random(seed) % 2 == 0;
        SCOPED_TRACE(::testing::PrintToString(bytes) + " from " + std::to_string(start));

        const auto begin = [&](reading& r) {
            for (std::size_t i = 0; i < start; ++i)
                read_char(r.s);
            if (push)
                push_back(r.s, read_char(r.s));
        };

        reading by_tokens(text, false);
        begin(by_tokens);
        while (next_token(by_tokens.s) != TOK_QUOTE && !at_end(by_tokens.s)) {
        }
        const int want_line = by_tokens.s.line;
        const bool want_end = at_end(by_tokens.s);
        const std::string want_rest = by_tokens.rest();

        reading skipping(text, false);
        begin(skipping);
        skip_past_quote(skipping.s);
        EXPECT_EQ(want_line, skipping.s.line);
        EXPECT_EQ(want_end, at_end(skipping.s));
        EXPECT_EQ(want_rest, skipping.rest());
    }
}

// A tokenizer written from the rules alone, byte by byte with no table, to hold the token
// reader to: the code, the token, the line, and where in the text the token ends.
struct plain_token {
    token_code code;
    std::string token;
    int line;
    std::size_t end;
};

std::vector<plain_token> plain_tokens(std::string_view text) {
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto is_word = [&](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == '$' || c == '.' || c == '!' ||
               c == '_';
    };
    const auto upper = [](std::string word) {
        for (char& c : word) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
        return word;
    };
    std::vector<plain_token> tokens;
    std::size_t pos = 0;
    int line = 1;
    std::string token;
    for (;;) {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
            line += text[pos] == '\n';
            ++pos;
        }
        if (pos == text.size()) {
            tokens.push_back({TOK_OTHER, token, line, pos});
            return tokens;
        }
        const char c = text[pos++];
        token_code code = TOK_OTHER;
        switch (c) {
        case '(':
            code = TOK_LPAREN;
            break;
        case ')':
            code = TOK_RPAREN;
            break;
        case ';':
            code = TOK_SEMICOLON;
            break;
        case '"':
            code = TOK_QUOTE;
            break;
        case '+':
            code = TOK_PLUS;
            break;
        case '=':
            code = TOK_EQUALS;
            break;
        default:
            if (is_letter(c)) {
                const std::size_t start = pos - 1;
                while (pos < text.size() && is_word(text[pos]))
                    ++pos;
                token = std::string(text.substr(start, pos - start));
                const std::string word = upper(token);
                code = word == "PLAY"        ? TOK_PLAY
                       : word == "AUTOLIB"   ? TOK_AUTOLIB
                       : word == "PROC"      ? TOK_PROC
                       : word == "READLIB"   ? TOK_READLIB
                       : word == "ENDPROC"   ? TOK_ENDPROC
                       : word == "QUERY"     ? TOK_QUERY
                       : word == "ENDQUERY"  ? TOK_ENDQUERY
                       : word == "TEXT"      ? TOK_TEXT
                       : word == "ENDTEXT"   ? TOK_ENDTEXT
                       : word == "IMMEDIATE" ? TOK_IMMEDIATE
                                             : TOK_WORD;
            }
            break;
        }
        tokens.push_back({code, token, line, pos});
    }
}

TEST(TokenReader, AgreesWithAPlainTokenizerOnRandomText) {
    const std::string pieces[] = {
        "PLAY",
        "play",
        "ReadLib",
        "AUTOLIB",
        "PROC",
        "endproc",
        "QUERY",
        "EndQuery",
        "TEXT",
        "ENDTEXT",
        "Immediate",
        "PLAYS",
        "xPROC",
        "Foo",
        "a.b",
        "DO_IT!",
        "x1",
        "$",
        "_",
        "7",
        ".",
        "!",
        "(",
        ")",
        ";",
        "\"",
        "+",
        "=",
        ",",
        " ",
        "\t",
        "\n",
        "\r",
        "\r\n",
        "\f",
        "\v",
        std::string(1, '\0'),
        "\x80",
        "\xff",
        "\xe9",
        "\x1A",
        "\x7f",
        "@",
        "[",
        "`",
        "{",
    };
    std::mt19937 random(20261222);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const std::size_t count = pick(40);
        for (std::size_t i = 0; i < count; ++i)
            bytes += pieces[pick(std::size(pieces))];
        SCOPED_TRACE(testing::PrintToString(bytes));
        reading r(bytes);
        const std::vector<plain_token> want = plain_tokens(r.text);
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("token " + std::to_string(i));
            ASSERT_EQ(want[i].code, next_token(r.s));
            ASSERT_EQ(want[i].token, r.s.token);
            ASSERT_EQ(want[i].line, r.s.line);
            ASSERT_EQ(want[i].end, r.offset());
        }
        EXPECT_TRUE(at_end(r.s));
    }
}

} // namespace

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
