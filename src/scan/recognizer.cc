// The statement recognizer. A statement that ends on a token not its own hands that token
// back instead of dispatching it itself, and leaves its problem report on a stack, so that
// chained statements run in constant stack and the reports come out innermost first.
#include "scan/recognizer.h"

#include "common/dos_path.h"
#include "common/messages.h"
#include "common/name_field.h"
#include "common/scan_state.h"
#include "scan/reserved_words.h"
#include "scan/script_reference.h"
#include "xref/registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Procedure names are cut to this many characters before "()" is appended.
static constexpr std::size_t PROC_NAME_LENGTH = 23;

struct pending_report {
    int line;
    const char* display_name; // "play" or "readlib"; null for AUTOLIB
};

static std::vector<pending_report> pending;

using handed_back = std::optional<token_code>;

void report_expression_problem(int line, const char* display_name) {
    log_message("  line %d problems with %s expression.\n", line, display_name);
}

void report_autolib_problem(int line) {
    log_message("  line %d problems with autolib statement.\n", line);
}

// The statement ends on code: it is dispatched first, and the problem reported after it.
static handed_back hand_back(token_code code, int line, const char* display_name) {
    pending.push_back({line, display_name});
    return code;
}

// ; comment to the end of the line
static void skip_comment() {
    int c = read_char();
    while (c != '\n' && c != EOF)
        c = read_char();
    if (c == '\n')
        ++scan.line;
}

// Passes over the buffered text up to and including the word of code (ENDQUERY or ENDTEXT),
// as taking tokens would. False when the buffer ends first, or on a word that may go on past
// it: that word is left unread.
static bool skim_to_word(token_code code) {
    dos_text& in = scan.input;
    const unsigned char* const bytes = in.buffer.get();
    const unsigned char* const end = bytes + in.len;
    const unsigned char* p = bytes + in.pos;
    int line = scan.line;
    bool found = false;
    while (p < end) {
        const unsigned char c = *p;
        if ((char_classes[c] & LETTER) == 0) {
            line += c == '\n';
            ++p;
            continue;
        }
        const unsigned char* q = p + 1;
        while ((char_classes[*q] & WORD) != 0)
            ++q;
        if (q == end)
            break;
        const token_code word =
            classify_word({reinterpret_cast<const char*>(p), std::size_t(q - p)});
        p = q;
        if (word == code) {
            found = true;
            break;
        }
    }
    in.pos = static_cast<std::size_t>(p - bytes);
    scan.line = line;
    return found;
}

static void skip_to(token_code code) {
    if (code == TOK_QUOTE) {
        skip_past_quote();
        return;
    }
    for (;;) {
        if (scan.pushed_back == EOF && skim_to_word(code))
            return;
        // One token the slow way, across the end of the buffer.
        if (next_token() == code || scan.at_end)
            return;
    }
}

// ENDPROC
static void end_procedure() { scan.proc_name.clear(); }

// The same calls come again and again: the kept name of each recent call word, so that a word
// seen before is not cut, capitalized and looked up once more.
struct recent_call {
    std::uint32_t epoch = 0;
    std::uint32_t id = NO_FOLD; // none yet
    std::string word;
};
static std::array<recent_call, 256> recent_calls;

// A call of word, cut and marked as a procedure name.
static void record_call(std::string_view word) {
    recent_call& recent = recent_calls[name_hash{}(word) % recent_calls.size()];
    if (recent.id != NO_FOLD && recent.epoch == kept_names_epoch() && recent.word == word) {
        record_kept_proc_call(recent.id);
        return;
    }
    static std::string name; // reused: no allocation per call
    name.assign(word.substr(0, PROC_NAME_LENGTH));
    name += "()";
    capitalize_name(name);
    recent = {kept_names_epoch(), keep_name(name), std::string(word)};
    record_kept_proc_call(recent.id);
}

// word (   -- a call unless the word is reserved; the "(" is consumed either way
static void check_procedure_call() {
    const int c = skip_blanks();
    if (c != '(') {
        push_back(c);
        return;
    }
    if (!is_reserved_word(scan.token))
        record_call(scan.token);
}

// PROC name
static void define_procedure() {
    // Not a word: the buffer still holds "PROC", so the procedure defined is Proc().
    next_token();
    std::string name = scan.token;
    capitalize_name(name);
    if (name.size() > PROC_NAME_LENGTH)
        name.resize(PROC_NAME_LENGTH);
    name += "()";
    scan.proc_name = name;
    register_procedure(scan.proc_name);
}

// Reads a literal and tells whether it names a file: its DOS file-name part is not empty.
static bool literal_names_file() {
    read_literal();
    const std::string_view text = scan.token;
    const std::size_t name_start = dos_name_start(text);
    std::size_t name_end = text.rfind('.');
    if (name_end == std::string_view::npos || name_end < name_start)
        name_end = text.size();
    return name_end > name_start;
}

// PLAY "menu"  or  PLAY dir + "menu"  or  PLAY IMMEDIATE "menu"; READLIB the same
static handed_back parse_library_expression(const char* display_name) {
    const int start = scan.line;
    for (;;) {
        const token_code t = next_token();
        if (t == TOK_QUOTE) {
            if (literal_names_file()) {
                script_reference(scan.token);
                return std::nullopt;
            }
            const token_code after = next_token();
            if (after == TOK_PLUS)
                continue;
            return hand_back(after, start, display_name);
        }
        if (t == TOK_IMMEDIATE) {
            const token_code after = next_token();
            if (after != TOK_QUOTE)
                return hand_back(after, start, display_name);
            if (literal_names_file())
                script_reference(scan.token);
            else
                report_expression_problem(start, display_name);
            return std::nullopt;
        }
        if (t == TOK_WORD) {
            check_procedure_call();
            const token_code after = next_token();
            if (after == TOK_PLUS)
                continue;
            return hand_back(after, start, display_name);
        }
        return hand_back(t, start, display_name);
    }
}

// AUTOLIB = "lib"  or  AUTOLIB = word + "lib"
static handed_back parse_autolib() {
    const int start = scan.line;
    const token_code equals = next_token();
    if (equals != TOK_EQUALS)
        return hand_back(equals, start, nullptr);
    const token_code t = next_token();
    if (t == TOK_WORD) {
        check_procedure_call();
        const token_code plus = next_token();
        if (plus != TOK_PLUS)
            return hand_back(plus, start, nullptr);
        const token_code quote = next_token();
        if (quote != TOK_QUOTE)
            return hand_back(quote, start, nullptr);
    } else if (t != TOK_QUOTE) {
        return hand_back(t, start, nullptr);
    }
    if (literal_names_file())
        script_reference(scan.token);
    else
        report_autolib_problem(start);
    return std::nullopt;
}

static handed_back act_on(token_code code) {
    switch (code) {
    case TOK_SEMICOLON:
        skip_comment();
        return std::nullopt;
    case TOK_QUOTE:
        skip_to(TOK_QUOTE);
        return std::nullopt;
    case TOK_PLAY:
        return parse_library_expression("play");
    case TOK_AUTOLIB:
        return parse_autolib();
    case TOK_PROC:
        define_procedure();
        return std::nullopt;
    case TOK_READLIB:
        return parse_library_expression("readlib");
    case TOK_ENDPROC:
        end_procedure();
        return std::nullopt;
    case TOK_QUERY:
        skip_to(TOK_ENDQUERY);
        return std::nullopt;
    case TOK_TEXT:
        skip_to(TOK_ENDTEXT);
        return std::nullopt;
    case TOK_WORD:
        check_procedure_call();
        return std::nullopt;
    case TOK_LPAREN:
    case TOK_RPAREN:
    case TOK_ENDQUERY:
    case TOK_ENDTEXT:
    case TOK_IMMEDIATE:
    case TOK_PLUS:
    case TOK_EQUALS:
    case TOK_OTHER:
        return std::nullopt;
    }
    return std::nullopt;
}

// Takes the plain text ahead in the buffer -- blanks, comments, literals, punctuation and
// words, calls included -- straight from the bytes, with the effect that taking and
// dispatching its tokens one by one would have. A statement keyword is dispatched from here.
// Stops where the buffer ends or a token could go on past it, leaving that token unread, and
// returns whether it dispatched a keyword.
static bool skim_plain_text() {
    dos_text& in = scan.input;
    const unsigned char* const bytes = in.buffer.get();
    const unsigned char* const end = bytes + in.len; // *end is zero
    const unsigned char* p = bytes + in.pos;
    if (in.pos >= in.len)
        return false;
    int line = scan.line;
    const auto text = [](const unsigned char* from, const unsigned char* to) {
        return std::string_view(reinterpret_cast<const char*>(from), std::size_t(to - from));
    };
    for (;;) {
        const unsigned char c = *p;
        const unsigned char cls = char_classes[c];
        if ((cls & BLANK) != 0) {
            line += c == '\n';
            ++p;
            continue;
        }
        if ((cls & LETTER) != 0) {
            const unsigned char* q = p + 1;
            while ((char_classes[*q] & WORD) != 0)
                ++q;
            if (q == end)
                break;
            const std::string_view word = text(p, q);
            const token_code code = classify_word(word);
            if (code == TOK_WORD) {
                // check_procedure_call, with the blanks after the word read ahead
                const unsigned char* r = q;
                int after = line;
                while ((char_classes[*r] & BLANK) != 0) {
                    after += *r == '\n';
                    ++r;
                }
                if (r == end)
                    break;
                p = *r == '(' ? r + 1 : r;
                line = after;
                if (*r == '(' && !is_reserved_word(word))
                    record_call(word);
                continue;
            }
            if (code == TOK_ENDQUERY || code == TOK_ENDTEXT || code == TOK_IMMEDIATE) {
                p = q;
                continue;
            }
            scan.token.assign(word);
            in.pos = static_cast<std::size_t>(q - bytes);
            scan.line = line;
            dispatch_token(code);
            return true;
        }
        if (c == ';') {
            // skip_comment
            const void* line_feed = std::memchr(p, '\n', std::size_t(end - p));
            if (line_feed == nullptr)
                break;
            p = static_cast<const unsigned char*>(line_feed) + 1;
            ++line;
            continue;
        }
        if (c == '"') {
            // skip_to(TOK_QUOTE)
            const void* quote = std::memchr(p + 1, '"', std::size_t(end - p - 1));
            if (quote == nullptr)
                break;
            const auto* close = static_cast<const unsigned char*>(quote);
            line += static_cast<int>(std::count(p + 1, close, '\n'));
            p = close + 1;
            continue;
        }
        if (p == end)
            break;
        // "(", ")", "+", "=" and every other character: a token with nothing to do
        ++p;
    }
    in.pos = static_cast<std::size_t>(p - bytes);
    scan.line = line;
    return false;
}

void recognize_script() {
    while (!scan.at_end) {
        // A pushed-back character is not in the buffer: the token reader takes it first.
        if (scan.pushed_back == EOF && skim_plain_text())
            continue;
        dispatch_token(next_token());
    }
}

void dispatch_token(token_code code) {
    for (handed_back next = code; next;)
        next = act_on(*next);
    while (!pending.empty()) {
        const pending_report report = pending.back();
        pending.pop_back();
        if (report.display_name != nullptr)
            report_expression_problem(report.line, report.display_name);
        else
            report_autolib_problem(report.line);
    }
}
