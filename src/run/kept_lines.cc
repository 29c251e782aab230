// The lines a query's answer may quote, chosen by the events of each script.
#include "run/kept_lines.h"

#include "common/name_field.h"
#include "xref/query.h"

#include <vector>

line_filter make_line_filter(const run_options& options) {
    line_filter filter;
    filter.kind = options.query;
    std::string_view name = options.query_name;
    if (name.ends_with("()"))
        name.remove_suffix(2);
    // A script may be named through a path: its last part is what every reference to it holds.
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
    // And through its file: no reference holds the extension.
    if (name.size() > 3 && name_compare(name.substr(name.size() - 3), ".sc") == 0)
        name.remove_suffix(3);
    filter.needle.assign(name.substr(0, PROC_NAME_LENGTH));
    lowercase_name(filter.needle);
    // A quote is escaped in a literal, and nothing is in every text.
    filter.whole = filter.needle.empty() || filter.needle.find('"') != std::string::npos;
    return filter;
}

// Only text is lowercased here, so needle must be lowercase already. "total" is found in "x =
// Total(1)" at 4; an empty needle is found in every text.
static bool holds(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < needle.size() && lower_ascii(text[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

namespace {

// A definition that finds no PROC says where its name is called.
bool asks_for_places(query_kind kind) {
    return kind == query_kind::callers || kind == query_kind::callees ||
           kind == query_kind::references || kind == query_kind::definition;
}

// The offsets of the events whose lines are kept, after line 1's; own_script: the script's
// name holds the needle. in_match is the filter's, or a copy of it.
void keep_offsets(const line_filter& filter, bool& in_match, bool own_script,
                  const scan_events& events, std::vector<std::uint32_t>& offsets) {
    const bool asks = asks_for_places(filter.kind);
    for (const scan_event& event : events.events) {
        bool keep = false;
        switch (event.kind) {
        case scan_event_kind::definition:
            keep = true;
            in_match = holds(event_text(events, event), filter.needle);
            break;
        case scan_event_kind::end_of_procedure:
            in_match = false;
            break;
        case scan_event_kind::reference:
        case scan_event_kind::call:
        case scan_event_kind::mention:
        case scan_event_kind::problem:
            if (!asks)
                break;
            if (filter.whole || own_script || (in_match && filter.kind == query_kind::callees))
                keep = true;
            else if (filter.kind != query_kind::callees && event.kind != scan_event_kind::problem)
                keep = holds(event_text(events, event), filter.needle);
            break;
        }
        if (keep)
            offsets.push_back(event.offset);
    }
}

} // namespace

void keep_script_lines(line_filter& filter, script_sources& sources, std::uint32_t script_fold,
                       std::string_view script, const scan_events& events, std::string_view text) {
    std::vector<std::uint32_t> offsets{0};
    const bool own_script = filter.kind == query_kind::callees && holds(script, filter.needle);
    keep_offsets(filter, filter.in_match, own_script, events, offsets);
    keep_lines(sources, script_fold, text, offsets);
}

bool lines_chosen_alone(const line_filter& filter) {
    return filter.kind != query_kind::callees || filter.whole;
}

void choose_script_lines(const line_filter& filter, const scan_events& events,
                         std::string_view text, kept_lines& lines) {
    // Which procedure is open matters to callees alone.
    bool in_match = false;
    std::vector<std::uint32_t> offsets{0};
    keep_offsets(filter, in_match, false, events, offsets);
    keep_lines(lines, text, offsets);
}

// The filter has no say here. "a\nb" gives the offsets 0 and 2; a text that ends in a line feed
// also gives its own size as the last offset.
void keep_every_line(script_sources& sources, std::uint32_t fold, std::string_view text) {
    std::vector<std::uint32_t> offsets{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            offsets.push_back(static_cast<std::uint32_t>(i + 1));
    }
    keep_lines(sources, fold, text, offsets);
}
