// An unused script read and scanned for an answer, its places found by offset.
#include "run/loose_places.h"

#include "common/name_field.h"
#include "scan/recognizer.h"

#include <cstring>
#include <string_view>

namespace {

// A line that ends in \r\n loses its \r through this set. The line feed is left out because
// place_at cuts the lines at it.
bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

// The line, column and trimmed text of the line that holds offset, every line feed counted.
void place_at(std::string_view text, std::uint32_t offset, loose_place& place) {
    // An offset past the end counts as the end of the text, though place.offset keeps the number
    // as given.
    std::size_t at = std::min<std::size_t>(offset, text.size());
    std::size_t begin = 0;
    int line = 1;
    for (;;) {
        const void* feed = std::memchr(text.data() + begin, '\n', text.size() - begin);
        const std::size_t end =
            feed == nullptr ? text.size() : static_cast<const char*>(feed) - text.data();
        if (at <= end || feed == nullptr) {
            std::string_view bytes = text.substr(begin, end - begin);
            while (!bytes.empty() && is_blank_byte(bytes.front()))
                bytes.remove_prefix(1);
            while (!bytes.empty() && is_blank_byte(bytes.back()))
                bytes.remove_suffix(1);
            place.line = line;
            // Counted in bytes from the untrimmed start, so leading blanks move the column
            // although they are gone from the text.
            place.column = static_cast<int>(at - begin) + 1;
            place.offset = offset;
            place.text = bytes;
            return;
        }
        begin = end + 1;
        ++line;
    }
}

bool read_unused(dos_files& files, const std::string& file, std::string& text, std::string& found) {
    return read_dos_file(files, file, text, found, text_form::script) == read_status::read;
}

// A procedure's name as the model names it.
std::string procedure_name(std::string_view word, proc_naming naming) {
    // The cut comes before the parentheses, so they take nothing from the name's length; a shorter
    // word stays whole.
    std::string name(word.substr(0, proc_name_length(naming)));
    capitalize_name(name);
    name += "()";
    return name;
}

} // namespace

bool unused_first_line(dos_files& files, const std::string& name, const std::string& file,
                       place_kind kind, loose_place& place) {
    std::string text;
    std::string found;
    const bool read = read_unused(files, file, text, found);
    // Cleared before place_at, which sets only some fields, so nothing of the caller's old value
    // survives a failed read.
    place = {};
    if (read)
        place_at(text, 0, place);
    place.file = read ? found : file;
    place.caller = name;
    place.named = name;
    place.kind = kind;
    return read;
}

bool unused_references(dos_files& files, proc_naming naming, const std::string& name,
                       const std::string& file, std::vector<loose_place>& places) {
    std::string text;
    std::string found;
    if (!read_unused(files, file, text, found))
        return false;
    // The scanner wants a zero byte after the text, as a std::string has.
    scan_events events;
    scanner s;
    s.naming = naming;
    open_scanner(s, text, events);
    recognize_script(s);
    // Carried from event to event: empty before the first definition and after an end of
    // procedure, and replaced by the next definition.
    std::string procedure;
    for (const scan_event& event : events.events) {
        loose_place place;
        switch (event.kind) {
        case scan_event_kind::definition:
            procedure = procedure_name(event_text(events, event), naming);
            continue;
        case scan_event_kind::end_of_procedure:
            procedure.clear();
            continue;
        case scan_event_kind::problem:
        case scan_event_kind::mention: // names, calls nothing: no callee
            continue;
        case scan_event_kind::reference:
            place.kind = event.reference;
            place.named = event_text(events, event);
            break;
        case scan_event_kind::call:
            place.kind = reference_kind::proc_call;
            place.named = procedure_name(event_text(events, event), naming);
            break;
        }
        // Each call counts lines from the start of the text again, so events need no order by
        // offset, but the work grows with events times text length.
        place_at(text, event.offset, place);
        place.file = found;
        place.caller = name;
        place.procedure = procedure;
        places.push_back(std::move(place));
    }
    return true;
}
