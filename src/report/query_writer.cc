// The answers to a question, sorted by file and line, as an editor reads compiler output.
#include "report/query_writer.h"

#include "common/name_field.h"
#include "common/version.h"
#include "report/text_encoding.h"
#include "xref/liveness.h"

#include <algorithm>
#include <string_view>
#include <tuple>

std::string_view query_kind_name(query_kind kind) {
    switch (kind) {
    case query_kind::none:
        return "none";
    case query_kind::callers:
        return "callers";
    case query_kind::callees:
        return "callees";
    case query_kind::references:
        return "references";
    case query_kind::definition:
        return "definition";
    case query_kind::dead:
        return "dead";
    case query_kind::tree:
        return "tree";
    }
    return "";
}

namespace {

// A place as it is written: where an editor must land, and what stands there.
struct located {
    query_place place;
    std::string_view file;
    int line;
    std::string_view text;
};

located locate(const cross_reference& xref, const script_sources& sources, const query_place& p) {
    const std::uint32_t script = xref.names.fold(p.at.script);
    const source_line found = find_line(sources, script, p.at.offset);
    // Without the text kept, the line the model counts is the best there is.
    return {p, file_of(xref, sources, script), found.line > 0 ? found.line : p.at.line, found.text};
}

void sort_by_file_and_line(std::vector<located>& places) {
    std::stable_sort(places.begin(), places.end(), [](const located& a, const located& b) {
        return std::tie(a.file, a.line, a.place.at.offset) <
               std::tie(b.file, b.line, b.place.at.offset);
    });
}

// The name as the model folds it: the key of its entry in the JSON view.
void put_key(output& out, std::string_view name) {
    std::string key(name);
    lowercase_name(key);
    put_json_string(out, key);
}

void put_optional_key(output& out, const cross_reference& xref, std::uint32_t id) {
    if (id == NO_NAME)
        out.put("null");
    else
        put_key(out, xref.names.text(id));
}

// FILE:LINE: NAME: TEXT, as compilers write a message; NAME only when not empty.
void put_line(output& out, const located& p, std::string_view name) {
    put_visible_text(out, p.file);
    out.put(':');
    out.put_number(p.line);
    out.put(':');
    if (!name.empty()) {
        out.put(' ');
        put_visible_text(out, name);
        out.put(':');
    }
    if (!p.text.empty()) {
        out.put(' ');
        put_visible_text(out, p.text);
    }
    out.put('\n');
}

// {"file", "line", "offset", "kind", "caller", "procedure", "named", "text"}
void put_json_place(output& out, const cross_reference& xref, const located& p) {
    out.put("{\"file\": ");
    put_json_string(out, p.file);
    out.put(", \"line\": ");
    out.put_number(p.line);
    out.put(", \"offset\": ");
    out.put_number(p.place.at.offset);
    out.put(", \"kind\": ");
    put_json_string(out, reference_kind_name(p.place.kind));
    out.put(", \"caller\": ");
    put_optional_key(out, xref, p.place.at.script);
    out.put(", \"procedure\": ");
    put_optional_key(out, xref, p.place.at.proc);
    out.put(", \"named\": ");
    put_key(out, xref.names.text(p.place.named));
    out.put(", \"text\": ");
    put_json_string(out, p.text);
    out.put('}');
}

void put_json_head(output& out, const query_options& options) {
    out.put("{\n  \"format\": 1,\n  \"kobril\": ");
    put_json_string(out, kobril_version);
    out.put(",\n  \"query\": ");
    put_json_string(out, query_kind_name(options.kind));
    out.put(",\n  \"name\": ");
    if (options.kind == query_kind::dead)
        out.put("null");
    else
        put_json_string(out, options.name);
}

void put_json_places(output& out, const cross_reference& xref, const std::vector<located>& places) {
    out.put(",\n  \"places\": [");
    bool first = true;
    for (const located& p : places) {
        out.put(first ? "\n    " : ",\n    ");
        first = false;
        put_json_place(out, xref, p);
    }
    out.put(first ? "]" : "\n  ]");
}

} // namespace

void write_places(const cross_reference& xref, const script_sources& sources,
                  const query_options& options, const std::vector<entry_id>& entries, output& out) {
    std::vector<located> places;
    for (const entry_id& entry : entries) {
        std::vector<query_place> found;
        switch (options.kind) {
        case query_kind::callers:
            found = callers_of(xref, entry);
            break;
        case query_kind::callees:
            found = callees_of(xref, entry);
            break;
        case query_kind::references:
            found = references_to(xref, entry);
            break;
        case query_kind::definition:
            found = definitions_of(xref, entry);
            break;
        case query_kind::none:
        case query_kind::dead:
        case query_kind::tree:
            break;
        }
        for (const query_place& p : found)
            places.push_back(locate(xref, sources, p));
    }
    sort_by_file_and_line(places);
    if (options.json) {
        put_json_head(out, options);
        out.put(",\n  \"entries\": [");
        bool first = true;
        for (const entry_id& entry : entries) {
            out.put(first ? "\n    " : ",\n    ");
            first = false;
            out.put("{\"key\": ");
            put_key(out, entry_name(xref, entry));
            out.put(", \"name\": ");
            put_json_string(out, entry_name(xref, entry));
            out.put(", \"type\": ");
            put_json_string(out, entry_type_name(entry.type));
            out.put('}');
        }
        out.put(first ? "]" : "\n  ]");
        put_json_places(out, xref, places);
        out.put("\n}\n");
        return;
    }
    for (const located& p : places) {
        std::string_view caller;
        if (options.kind == query_kind::callers)
            caller =
                xref.names.text(p.place.at.proc != NO_NAME ? p.place.at.proc : p.place.at.script);
        put_line(out, p, caller);
    }
}

void write_dead_code(const cross_reference& xref, const script_sources& sources,
                     const query_options& options, output& out) {
    std::vector<located> places;
    const name_table& names = xref.names;
    for (const auto& [key, script] : xref.scripts) {
        if (script.dead) {
            const std::uint32_t fold = find_fold(names, script.name);
            places.push_back(
                locate(xref, sources, {{fold, NO_NAME, 1, 0}, fold, reference_kind::script_file}));
        }
    }
    for (const auto& [key, proc] : xref.procs) {
        if (proc.dead && !proc.definitions.empty()) {
            const definition_site& site = proc.definitions.front();
            const std::uint32_t fold = find_fold(names, proc.name);
            places.push_back(locate(
                xref, sources,
                {{site.script, fold, site.line, site.offset}, fold, reference_kind::definition}));
        }
    }
    sort_by_file_and_line(places);
    const int live_problems = count_dead_code(xref).live_problems;
    if (options.json) {
        put_json_head(out, options);
        put_json_places(out, xref, places);
        out.put(",\n  \"live_problems\": ");
        out.put_number(live_problems);
        out.put("\n}\n");
        return;
    }
    // Each line names the dead entry: a script's first line may well hold a PROC.
    for (const located& p : places)
        put_line(
            out, p,
            entry_name(xref, {p.place.kind == reference_kind::script_file ? entry_type::script
                                                                          : entry_type::procedure,
                              p.place.named}));
    out.put_number(live_problems);
    out.put(live_problems == 1 ? " problem statement stands" : " problem statements stand");
    out.put(" in live code and could reach some of them\n");
}
