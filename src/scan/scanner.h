// What the scanner knows while it reads one script, and what it reports of it.
#pragma once

#include "xref/cross_reference.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the recognizer reads, in reading order, for the layer above to resolve and record. The
// recognizer itself reaches no file, queue or registry: a script reads the same whatever
// exists.
enum class scan_event_kind : unsigned char {
    reference,        // a literal of PLAY, READLIB or AUTOLIB that names a file
    definition,       // PROC and the token after it
    end_of_procedure, // ENDPROC
    call,             // a word followed by "(", not reserved
    problem,          // a statement that names no file
    mention,          // a word listed after a READLIB's library: a procedure of it, not a call
};

struct scan_event {
    scan_event_kind kind;
    reference_kind reference; // of a reference
    statement_kind statement; // of a problem
    int line; // where the statement began; for a call, of its word; for a definition, of its name
    std::uint32_t start = 0; // the text in scan_events::text: the literal, the name or the word
    std::uint32_t size = 0;
    // Where its token begins in the script's text, as a byte offset: the body of a reference's
    // literal, the word of a call or mention, the name after PROC (PROC itself when none follows),
    // the keyword of ENDPROC or of the statement a problem is reported for. The line numbers count
    // what the language counts, not every line feed, so an editor is pointed here instead.
    std::uint32_t offset = 0;
    // Of a definition: the text of the line its offset lies on, in scan_events::text, without
    // the line feed and a CR before it; definitions on one line share one copy, and the name's
    // text (start, size) lies in it.
    std::uint32_t line_start = 0;
    std::uint32_t line_size = 0;
};

struct scan_events {
    std::vector<scan_event> events;
    std::string text; // the texts of the events, one after the other
    int lines = 1;    // the line number at the end of the script
};

inline std::string_view event_text(const scan_events& events, const scan_event& event) {
    return std::string_view(events.text).substr(event.start, event.size);
}

inline std::string_view event_line_text(const scan_events& events, const scan_event& event) {
    return std::string_view(events.text).substr(event.line_start, event.line_size);
}

// A statement that handed its ending token back: its problem is reported after that token.
struct pending_report {
    int line;
    std::uint32_t offset; // of the statement's keyword
    statement_kind statement;
};

struct scanner {
    const char* begin = nullptr;      // the text's first character
    const char* at = nullptr;         // the next unread character
    const char* end = nullptr;        // one past the text; *end is a zero byte
    int line = 1;                     // 1 at the start of each script
    std::string_view token;           // the text of the last word or string literal
    std::string literal;              // a literal's text with its CR LFs made LFs, when it has any
    const char* literal_at = nullptr; // where the last literal's body begins in the text
    std::vector<pending_report> pending;
    // The line of the last definition, and where the sink holds its text: "PROC a PROC a ..."
    // on one long line keeps one copy of it.
    const char* defined_line = nullptr;
    const char* defined_at = nullptr; // the last definition's name
    std::uint32_t defined_line_start = 0;
    std::uint32_t defined_line_size = 0;
    scan_events* sink = nullptr;
    proc_naming naming = proc_naming::report; // kept from script to script
};

// Starts reading text, which a zero byte must follow (as a std::string's does). The text is a
// script's bytes up to its first Ctrl-Z, CRs as they are, not yet DOS text: outside a literal a
// CR is a blank, before a line feed or not, and a literal's text is made DOS text when read.
void open_scanner(scanner& s, std::string_view text, scan_events& sink);
