// Recording a script's events, in the order it was read.
#include "scan/recording.h"

#include "common/name_field.h"
#include "scan/script_reference.h"

static std::size_t proc_name_length(const recorder& r) { return proc_name_length(r.xref.naming); }

void begin_script(recorder& r, std::string_view name) {
    r.name.assign(name);
    lowercase_name(r.name);
    r.at.script = keep_name(r.xref.names, r.name);
}

// The kept name of the procedure word calls or mentions: cut, capitalized, with "()".
static std::uint32_t called_name(recorder& r, std::string_view word) {
    recent_call& recent = r.recent_calls[name_hash{}(word) % r.recent_calls.size()];
    if (recent.id == NO_NAME || recent.word != word) {
        r.name.assign(word.substr(0, proc_name_length(r)));
        r.name += "()";
        capitalize_name(r.name);
        recent.id = keep_name(r.xref.names, r.name);
        recent.word.assign(word);
    }
    return recent.id;
}

// A call of word, cut and marked as a procedure name.
static void record_call(recorder& r, std::string_view word, int line, std::uint32_t offset) {
    place at = r.at;
    at.line = line;
    at.offset = offset;
    record_kept_proc_call(r.xref, at, called_name(r, word));
}

// PROC name: the name capitalized, cut, with "()"; it replaces any procedure still current.
// line_text, kept, and written, a part of it, are what an editor searches for.
static void define_procedure(recorder& r, std::string_view token, int line, std::uint32_t offset,
                             std::string_view line_text, std::string_view written) {
    r.name.assign(token);
    capitalize_name(r.name);
    if (r.name.size() > proc_name_length(r))
        r.name.resize(proc_name_length(r));
    r.name += "()";
    r.at.proc = keep_name(r.xref.names, r.name);
    register_procedure(r.xref, {r.at.script, r.at.proc, line, offset}, r.at.proc, line_text,
                       written);
}

static void record_problem(recorder& r, int line, std::uint32_t offset, statement_kind statement) {
    if (statement == statement_kind::autolib)
        say_autolib_problem(r.diag, line);
    else
        say_expression_problem(r.diag, line, statement_name(statement));
    record_problem(r.xref, {r.at.script, r.at.proc, line, offset}, statement);
}

void record_events(recorder& r, const scan_events& events) {
    std::string text;
    // Definitions on one line share its text: it is kept once.
    std::uint32_t line_start = 0;
    std::string_view line_text;
    for (const scan_event& event : events.events) {
        switch (event.kind) {
        case scan_event_kind::reference:
            text.assign(event_text(events, event));
            script_reference(r, text, event.reference, event.line, event.offset);
            break;
        case scan_event_kind::definition:
            if (line_text.data() == nullptr || event.line_start != line_start) {
                line_start = event.line_start;
                line_text = keep_line_text(r.xref, event_line_text(events, event));
            }
            // The name lies in its line's text.
            define_procedure(r, event_text(events, event), event.line, event.offset, line_text,
                             line_text.substr(event.start - event.line_start, event.size));
            break;
        case scan_event_kind::end_of_procedure:
            r.at.proc = NO_NAME;
            break;
        case scan_event_kind::call:
            record_call(r, event_text(events, event), event.line, event.offset);
            break;
        case scan_event_kind::problem:
            record_problem(r, event.line, event.offset, event.statement);
            break;
        case scan_event_kind::mention:
            record_mention(r.xref, {r.at.script, r.at.proc, event.line, event.offset},
                           called_name(r, event_text(events, event)));
            break;
        }
    }
}
