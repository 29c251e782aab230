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

static void skip_to(token_code code) {
    if (code == TOK_QUOTE) {
        skip_past_quote();
        return;
    }
    while (next_token() != code && !scan.at_end) {
    }
}

// ENDPROC
static void end_procedure() { scan.proc_name.clear(); }

// word (   -- a call unless the word is reserved; the "(" is consumed either way
static void check_procedure_call() {
    const int c = skip_blanks();
    if (c != '(') {
        push_back(c);
        return;
    }
    if (is_reserved_word(scan.token))
        return;
    std::string name = scan.token.substr(0, PROC_NAME_LENGTH);
    name += "()";
    record_proc_call(name);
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
