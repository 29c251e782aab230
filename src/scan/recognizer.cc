// The statement recognizer. A statement that ends on a token not its own hands that token
// back instead of dispatching it itself, and leaves its problem report on a stack, so that
// chained statements run in constant stack and the reports come out innermost first.
#include "scan/recognizer.h"

#include "common/dos_files.h"
#include "common/name_field.h"
#include "common/reserved_words.h"

#include <cstring>
#include <optional>
#include <string_view>

using handed_back = std::optional<token_code>;

// The byte offset of p in the script's text; a text past 4 GiB points its last events at
// the largest offset.
static std::uint32_t offset_of(const scanner& s, const char* p) {
    const auto offset = static_cast<std::size_t>(p - s.begin);
    return offset > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(offset);
}

static void report(scanner& s, scan_event_kind kind, int line, std::uint32_t offset,
                   std::string_view text = {}, reference_kind ref = reference_kind::play,
                   statement_kind statement = statement_kind::play) {
    scan_events& sink = *s.sink;
    const auto start = static_cast<std::uint32_t>(sink.text.size());
    sink.text.append(text);
    sink.events.push_back(
        {kind, ref, statement, line, start, static_cast<std::uint32_t>(text.size()), offset});
}

static void report_problem(scanner& s, int line, std::uint32_t offset, statement_kind statement) {
    report(s, scan_event_kind::problem, line, offset, {}, reference_kind::play, statement);
}

// The problems of the statements that handed their ending token back, innermost first.
static void report_pending(scanner& s) {
    while (!s.pending.empty()) {
        const pending_report pending = s.pending.back();
        s.pending.pop_back();
        report_problem(s, pending.line, pending.offset, pending.statement);
    }
}

// The statement ends on code: it is dispatched first, and the problem reported after it.
static handed_back hand_back(scanner& s, token_code code, int line, std::uint32_t offset,
                             statement_kind statement) {
    s.pending.push_back({line, offset, statement});
    return code;
}

// ; comment to the end of the line
static void skip_comment(scanner& s) {
    const void* line_feed = std::memchr(s.at, '\n', static_cast<std::size_t>(s.end - s.at));
    if (line_feed == nullptr) {
        s.at = s.end;
        return;
    }
    s.at = static_cast<const char*>(line_feed) + 1;
    ++s.line;
}

// Takes tokens up to and including code (a keyword), acting on none: of what lies between,
// only a word can be code, so the rest is passed over a byte at a time, line feeds counted.
static void skip_to(scanner& s, token_code code) {
    if (code == TOK_QUOTE) {
        skip_past_quote(s);
        return;
    }
    const char* p = s.at;
    int line = s.line;
    while (p != s.end) {
        if (!has_class(*p, LETTER)) {
            line += *p == '\n';
            ++p;
            continue;
        }
        const char* start = p;
        while (has_class(*++p, WORD)) {
        }
        const std::string_view word(start, static_cast<std::size_t>(p - start));
        if (classify_word(word) == code) {
            s.token = word;
            break;
        }
    }
    s.at = p;
    s.line = line;
}

// word (   -- a call unless the word is reserved; the "(" is consumed either way. Inline:
// it follows every word of every script.
__attribute__((always_inline)) static inline void check_procedure_call(scanner& s) {
    const std::string_view word = s.token;
    const int line = s.line;
    const int c = skip_blanks(s);
    if (c != '(') {
        push_back(s, c);
        return;
    }
    if (!is_reserved_word(word))
        report(s, scan_event_kind::call, line, offset_of(s, word.data()), word);
}

// The text of the line that name lies on, kept in the sink once for every definition on it;
// the definition's text is the name's part of it.
static void keep_defined_line(scanner& s, std::string_view name) {
    const char* at = name.data();
    scan_event& event = s.sink->events.back();
    // Definitions come in reading order: no line feed since the last one, the same line.
    const bool same_line =
        s.defined_line != nullptr && s.defined_at <= at &&
        std::memchr(s.defined_at, '\n', static_cast<std::size_t>(at - s.defined_at)) == nullptr;
    s.defined_at = at;
    if (!same_line) {
        const char* start = at;
        while (start != s.begin && start[-1] != '\n')
            --start;
        const void* line_feed = std::memchr(at, '\n', static_cast<std::size_t>(s.end - at));
        const char* stop = line_feed == nullptr ? s.end : static_cast<const char*>(line_feed);
        if (line_feed != nullptr && stop != start && stop[-1] == '\r')
            --stop;
        s.defined_line = start;
        s.defined_line_start = static_cast<std::uint32_t>(s.sink->text.size());
        s.defined_line_size = static_cast<std::uint32_t>(stop - start);
        s.sink->text.append(start, stop);
    }
    event.line_start = s.defined_line_start;
    event.line_size = s.defined_line_size;
    event.start = s.defined_line_start + static_cast<std::uint32_t>(at - s.defined_line);
    event.size = static_cast<std::uint32_t>(name.size());
}

// A word comes next: a token that begins with a letter, a keyword too, as after PROC.
static bool word_follows(scanner& s) {
    const int c = skip_blanks(s);
    push_back(s, c);
    return c != EOF && has_class(static_cast<char>(c), LETTER);
}

// PROC name  or, with full names, PROC CLOSED name
static void define_procedure(scanner& s) {
    // Not a word: the token still holds "PROC", so the procedure defined is Proc().
    const token_code code = next_token(s);
    const int line = s.line;
    // Decided here, not when recording: the name's "(" must be taken before it makes a call.
    // CLOSED before no word is the name, as in the report's naming.
    if (s.naming == proc_naming::full && code == TOK_WORD && is_closed(s.token) &&
        word_follows(s)) {
        next_token(s);
        report(s, scan_event_kind::definition, s.line, offset_of(s, s.token.data()));
        keep_defined_line(s, s.token);
        const int c = skip_blanks(s);
        if (c != '(')
            push_back(s, c);
        return;
    }
    report(s, scan_event_kind::definition, line, offset_of(s, s.token.data()));
    keep_defined_line(s, s.token);
}

// Reads a literal and tells whether it names a file: its DOS file-name part is not empty.
static bool literal_names_file(scanner& s) {
    read_literal(s);
    const std::string_view text = s.token;
    const std::size_t name_start = dos_name_start(text);
    std::size_t name_end = text.rfind('.');
    if (name_end == std::string_view::npos || name_end < name_start)
        name_end = text.size();
    return name_end > name_start;
}

// READLIB "lib" IMMEDIATE P1, P2 and WRITELIB "lib" P1, P2: the words listed after the library
// name procedures of it. Looked at ahead and reported as mentions; the tokens are still read as
// ordinary ones after, so a listed word followed by "(" stays a call and ends the list. The
// list begins on the literal's line. A reserved word may name a procedure there (PickForm):
// one with a "," on either side is listed and the list goes on after it.
static void report_mentions(scanner& s) {
    const char* at = s.at;
    const int line = s.line;
    const std::string_view token = s.token;
    token_code t = next_token(s);
    if (t == TOK_IMMEDIATE)
        t = next_token(s);
    bool first = true;
    while (t == TOK_WORD && (!first || s.line == line)) {
        const std::string_view word = s.token;
        const int word_line = s.line;
        const int c = skip_blanks(s);
        if (c == '(' || (first && c != ',' && is_reserved_word(word)))
            break;
        report(s, scan_event_kind::mention, word_line, offset_of(s, word.data()), word);
        if (c != ',')
            break;
        t = next_token(s);
        first = false;
    }
    s.at = at;
    s.line = line;
    s.token = token;
}

static bool is_writelib(std::string_view word) {
    return word.size() == 8 && name_compare(word, "writelib") == 0;
}

// WRITELIB "lib" P1, P2, or a library named by a word: the procedures listed are mentions.
// Looked at ahead only: every token is read again as an ordinary one.
static void report_written_procedures(scanner& s) {
    const char* at = s.at;
    const int line = s.line;
    const std::string_view token = s.token;
    const token_code t = next_token(s);
    if (t == TOK_QUOTE)
        skip_past_quote(s);
    if ((t == TOK_QUOTE || t == TOK_WORD) && s.line == line)
        report_mentions(s);
    s.at = at;
    s.line = line;
    s.token = token;
}

static void refer(scanner& s, int line, reference_kind kind) {
    report(s, scan_event_kind::reference, line, offset_of(s, s.literal_at), s.token, kind);
    if (kind == reference_kind::readlib)
        report_mentions(s);
}

// PLAY "menu"  or  PLAY dir + "menu"  or  PLAY IMMEDIATE "menu"; READLIB the same
static handed_back parse_library_expression(scanner& s, reference_kind kind,
                                            statement_kind statement) {
    const int start = s.line;
    const std::uint32_t keyword = offset_of(s, s.token.data()); // the token is the keyword
    for (;;) {
        const token_code t = next_token(s);
        if (t == TOK_QUOTE) {
            if (literal_names_file(s)) {
                refer(s, start, kind);
                return std::nullopt;
            }
            const token_code after = next_token(s);
            if (after == TOK_PLUS)
                continue;
            return hand_back(s, after, start, keyword, statement);
        }
        if (t == TOK_IMMEDIATE) {
            const token_code after = next_token(s);
            if (after != TOK_QUOTE)
                return hand_back(s, after, start, keyword, statement);
            if (literal_names_file(s))
                refer(s, start, kind);
            else
                report_problem(s, start, keyword, statement);
            return std::nullopt;
        }
        if (t == TOK_WORD) {
            check_procedure_call(s);
            const token_code after = next_token(s);
            if (after == TOK_PLUS)
                continue;
            return hand_back(s, after, start, keyword, statement);
        }
        return hand_back(s, t, start, keyword, statement);
    }
}

// AUTOLIB = "lib"  or  AUTOLIB = word + "lib"
static handed_back parse_autolib(scanner& s) {
    const int start = s.line;
    const std::uint32_t keyword = offset_of(s, s.token.data());
    const token_code equals = next_token(s);
    if (equals != TOK_EQUALS)
        return hand_back(s, equals, start, keyword, statement_kind::autolib);
    const token_code t = next_token(s);
    if (t == TOK_WORD) {
        check_procedure_call(s);
        const token_code plus = next_token(s);
        if (plus != TOK_PLUS)
            return hand_back(s, plus, start, keyword, statement_kind::autolib);
        const token_code quote = next_token(s);
        if (quote != TOK_QUOTE)
            return hand_back(s, quote, start, keyword, statement_kind::autolib);
    } else if (t != TOK_QUOTE) {
        return hand_back(s, t, start, keyword, statement_kind::autolib);
    }
    if (literal_names_file(s))
        refer(s, start, reference_kind::autolib);
    else
        report_problem(s, start, keyword, statement_kind::autolib);
    return std::nullopt;
}

static handed_back act_on(scanner& s, token_code code) {
    switch (code) {
    case TOK_SEMICOLON:
        skip_comment(s);
        return std::nullopt;
    case TOK_QUOTE:
        skip_to(s, TOK_QUOTE);
        return std::nullopt;
    case TOK_PLAY:
        return parse_library_expression(s, reference_kind::play, statement_kind::play);
    case TOK_AUTOLIB:
        return parse_autolib(s);
    case TOK_PROC:
        // A statement it ended stands where it began: before the procedure.
        report_pending(s);
        define_procedure(s);
        return std::nullopt;
    case TOK_READLIB:
        return parse_library_expression(s, reference_kind::readlib, statement_kind::readlib);
    case TOK_ENDPROC:
        // A statement it ended stands inside the procedure.
        report_pending(s);
        report(s, scan_event_kind::end_of_procedure, s.line, offset_of(s, s.token.data()));
        return std::nullopt;
    case TOK_QUERY:
        skip_to(s, TOK_ENDQUERY);
        return std::nullopt;
    case TOK_TEXT:
        skip_to(s, TOK_ENDTEXT);
        return std::nullopt;
    case TOK_WORD:
        if (is_writelib(s.token))
            report_written_procedures(s);
        check_procedure_call(s);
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

void dispatch_token(scanner& s, token_code code) {
    for (handed_back next = code; next;)
        next = act_on(s, *next);
    report_pending(s);
}

void recognize_script(scanner& s) {
    while (!at_end(s)) {
        const token_code t = next_token(s);
        // Most tokens are plain words, comments, literals and punctuation: no statement
        // begins, and nothing is pending.
        switch (t) {
        case TOK_WORD:
            if (is_writelib(s.token))
                report_written_procedures(s);
            check_procedure_call(s);
            break;
        case TOK_SEMICOLON:
            skip_comment(s);
            break;
        case TOK_QUOTE:
            skip_past_quote(s);
            break;
        case TOK_PLAY:
        case TOK_AUTOLIB:
        case TOK_PROC:
        case TOK_READLIB:
        case TOK_ENDPROC:
        case TOK_QUERY:
        case TOK_TEXT:
            dispatch_token(s, t);
            break;
        case TOK_LPAREN:
        case TOK_RPAREN:
        case TOK_ENDQUERY:
        case TOK_ENDTEXT:
        case TOK_IMMEDIATE:
        case TOK_PLUS:
        case TOK_EQUALS:
        case TOK_OTHER:
            break;
        }
    }
    s.sink->lines = s.line;
}
