// The answers to a question, sorted by file and line, as an editor reads compiler output.
#include "report/query_writer.h"

#include "common/name_field.h"
#include "common/reserved_words.h"
#include "common/version.h"
#include "report/text_encoding.h"
#include "xref/liveness.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <tuple>

// Turns the places found for a question into sorted answer lines or one JSON document, and writes
// notes for unresolved entries and reserved names. The write functions gather located records,
// from locate for places in the model and from locate_loose for places in unused files, and order
// them with sort_by_file_and_line before put_line or put_json_place prints them. A located record
// mostly holds views, so the cross reference, the sources and the loose places must stay alive and
// unchanged until it is printed. JSON is written in pieces: put_json_head opens the object,
// put_json_places adds to it and the calling function closes it. other_naming_note returns its
// text instead of writing it.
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
    // Reached only when kind holds a value that is none of the enumerators.
    return "";
}

// With the prefix "src/", "menu.sc" becomes "src/menu.sc", while a path that starts with "/" is
// returned as it is. An empty path also stays empty: with the prefix it would read as the folder
// itself.
std::string answer_path(const query_options& options, std::string_view file) {
    if (file.empty() || file.front() == '/')
        return std::string(file);
    return options.path_prefix + std::string(file);
}

namespace {

// A place as it is written: where an editor must land, and what stands there.
struct located {
    std::string file; // as the answer gives it
    int line = 0;
    int column = 1;
    // The last key of the sort. It decides between places on one line when the source text is not
    // kept, since each of them then has column 1.
    std::uint32_t offset = 0;
    std::string_view text;
    place_kind kind = place_kind::play;
    std::string_view caller;    // the script of the place, or "*Command line*"
    std::string_view procedure; // empty outside a procedure
    std::string_view named;
    std::string_view label; // what a text line names before its text; empty: nothing
    bool unused = false;    // a place in an unused script file
};

// Finds the line and column from the place's offset in the source text, and falls back on the line
// stored with the place when find_line gives none. The label is left empty for the calling
// function to set.
located locate(const cross_reference& xref, const script_sources& sources,
               const query_options& options, const query_place& p) {
    // The file and its text are looked up by the folded script, so any spelling of the name finds
    // them; the caller below keeps the spelling the place was recorded with.
    const std::uint32_t script = xref.names.fold(p.at.script);
    const source_line found = find_line(sources, script, p.at.offset);
    located l;
    l.file = answer_path(options, file_of(xref, sources, script));
    // Without the text kept, the line the model counts is the best there is.
    l.line = found.line > 0 ? found.line : p.at.line;
    // A column can only come from the source text, so without it an editor is sent to the start of
    // the line.
    l.column = found.line > 0 ? found.column : 1;
    l.offset = p.at.offset;
    l.text = found.text;
    l.kind = p.kind;
    l.caller = xref.names.text(p.at.script);
    // At the top level of a script there is no procedure to look up. The field then stays empty,
    // which the label choice and the JSON null both test for.
    if (p.at.proc != NO_NAME)
        l.procedure = xref.names.text(p.at.proc);
    l.named = xref.names.text(p.named);
    return l;
}

// The file is a new string, but text, caller, procedure and named are views of the strings in p,
// so p must outlive the result. The position is copied as it is, because the place was already
// read from its file.
located locate_loose(const query_options& options, const loose_place& p) {
    located l;
    l.file = answer_path(options, p.file);
    l.line = p.line;
    l.column = p.column;
    l.offset = p.offset;
    l.text = p.text;
    l.kind = p.kind;
    l.caller = p.caller;
    l.procedure = p.procedure;
    l.named = p.named;
    l.unused = true;
    return l;
}

// Files in the report's order of names, without regard to case, then line and column; files
// that differ in case alone keep a fixed order.
void sort_by_file_and_line(std::vector<located>& places) {
    std::stable_sort(places.begin(), places.end(), [](const located& a, const located& b) {
        if (const int c = name_compare(a.file, b.file); c != 0)
            return c < 0;
        return std::tie(a.file, a.line, a.column, a.offset) <
               std::tie(b.file, b.line, b.column, b.offset);
    });
}

// The name as the model folds it: the key of its entry in the JSON view.
void put_key(output& out, std::string_view name) {
    // The copy is needed because lowercase_name changes its argument in place, and the name passed
    // in is only a view.
    std::string key(name);
    lowercase_name(key);
    put_json_string(out, key);
}

void put_optional_key(output& out, std::string_view name) {
    // An empty name means the place lies outside a procedure, so JSON gets null and not an empty
    // key.
    if (name.empty())
        out.put("null");
    else
        put_key(out, name);
}

// FILE:LINE:COLUMN: LABEL: TEXT, as compilers write a message; LABEL only when not empty.
void put_line(output& out, const located& p, std::string_view suffix = {}) {
    put_visible_text(out, p.file);
    out.put(':');
    out.put_number(p.line);
    out.put(':');
    out.put_number(p.column);
    out.put(':');
    if (!p.label.empty()) {
        out.put(' ');
        put_visible_text(out, p.label);
        out.put(suffix);
        out.put(':');
    }
    // The space goes out with the text, so a place without text ends at the colon with no blank
    // after it.
    if (!p.text.empty()) {
        out.put(' ');
        put_visible_text(out, p.text);
    }
    out.put('\n');
}

// {"file", "line", "column", "offset", "kind", "caller", "procedure", "named", "text"}
void put_json_place(output& out, const located& p) {
    out.put("{\"file\": ");
    put_json_string(out, p.file);
    out.put(", \"line\": ");
    out.put_number(p.line);
    out.put(", \"column\": ");
    out.put_number(p.column);
    out.put(", \"offset\": ");
    out.put_number(p.offset);
    out.put(", \"kind\": ");
    put_json_string(out, reference_kind_name(p.kind));
    out.put(", \"caller\": ");
    put_key(out, p.caller);
    out.put(", \"procedure\": ");
    put_optional_key(out, p.procedure);
    out.put(", \"named\": ");
    put_key(out, p.named);
    out.put(", \"text\": ");
    put_json_string(out, p.text);
    out.put('}');
}

// Leaves the object open after "name", with no comma. Whatever follows must start with its own
// comma, and the calling function must write the closing brace.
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

// Starts with a comma, so it must come after at least one member of the open object. The places
// are written in the order given; sorting is up to the calling function.
void put_json_places(output& out, const std::vector<located>& places) {
    out.put(",\n  \"places\": [");
    bool first = true;
    for (const located& p : places) {
        // The separator goes before each place, so no comma is left after the last one.
        out.put(first ? "\n    " : ",\n    ");
        first = false;
        put_json_place(out, p);
    }
    // If first is still true nothing was written, and the array closes on the same line as "[]".
    out.put(first ? "]" : "\n  ]");
}

// "1 thing" or "2 things".
void put_count(output& out, std::size_t count, std::string_view one, std::string_view many) {
    // Only 1 takes the singular, so zero reads "0 dead entries".
    out.put_number(static_cast<long long>(count));
    out.put(' ');
    out.put(count == 1 ? one : many);
}

} // namespace

// Pools the places of all entries with the loose ones and sorts once, so the answer runs by file
// and not by entry. The entries themselves appear only in the JSON form, in the order given.
void write_places(const cross_reference& xref, const script_sources& sources,
                  const query_options& options, const std::vector<entry_id>& entries,
                  const std::vector<loose_place>& loose, output& out) {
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
        // These kinds collect nothing from the entries here; dead code has its own function,
        // write_dead_code.
        case query_kind::none:
        case query_kind::dead:
        case query_kind::tree:
            break;
        }
        for (const query_place& p : found)
            places.push_back(locate(xref, sources, options, p));
    }
    for (const loose_place& p : loose)
        places.push_back(locate_loose(options, p));
    sort_by_file_and_line(places);
    if (options.json) {
        put_json_head(out, options);
        out.put(",\n  \"entries\": [");
        bool first = true;
        for (const entry_id& entry : entries) {
            out.put(first ? "\n    " : ",\n    ");
            first = false;
            out.put("{\"key\": ");
            // The key is the lowercased name and matches the caller and named keys of the places;
            // "name" keeps the spelling of the entry.
            put_key(out, entry_name(xref, entry));
            out.put(", \"name\": ");
            put_json_string(out, entry_name(xref, entry));
            out.put(", \"type\": ");
            put_json_string(out, entry_type_name(entry.type));
            out.put('}');
        }
        out.put(first ? "]" : "\n  ]");
        put_json_places(out, places);
        out.put("\n}\n");
        return;
    }
    for (located& p : places) {
        // Only lines need this label, since JSON carries caller and procedure as separate members.
        // For the other kinds it stays empty and the text follows the position directly.
        if (options.kind == query_kind::callers)
            p.label = !p.procedure.empty() ? p.procedure : p.caller;
        put_line(out, p);
    }
}

// Handles the entries one at a time, so the places of each are sorted among themselves and stay
// under their own heading.
void write_undefined_notes(const cross_reference& xref, const script_sources& sources,
                           const query_options& options, const std::vector<entry_id>& entries,
                           output& err) {
    for (const entry_id& entry : entries) {
        const bool script = entry.type == entry_type::unresolved_script;
        // Entries of the other types are passed over, so the full list of entries asked about can
        // be given.
        if (!script && entry.type != entry_type::unresolved_procedure)
            continue;
        std::vector<located> places;
        for (const query_place& p : callers_of(xref, entry))
            places.push_back(locate(xref, sources, options, p));
        sort_by_file_and_line(places);
        err.put("kobril: ");
        put_visible_text(err, entry_name(xref, entry));
        err.put(script ? " has no script file: it is named at\n"
                       : " is defined nowhere: it is called at\n");
        for (located& p : places) {
            p.label = !p.procedure.empty() ? p.procedure : p.caller;
            put_line(err, p);
        }
    }
}

void write_reserved_procedures(const cross_reference& xref, const script_sources& sources,
                               const query_options& options, output& err) {
    std::vector<located> places;
    std::deque<std::string> labels; // each place's label points into one: a deque keeps them
    const name_table& names = xref.names;
    for (std::size_t i = 0; i < xref.procs.ordered.size(); ++i) {
        const proc_entry& proc = *xref.procs.ordered[i];
        if (!is_reserved_proc_name(proc.name))
            continue;
        labels.push_back(std::string(proc.name) +
                         " is named by a reserved word: no call can reach it");
        const std::uint32_t id = xref.procs.ordered_ids[i];
        // A name defined more than once gives one line for each definition, all sharing one label.
        // A procedure with no definitions gives none.
        for (const definition_site& site : proc.definitions) {
            places.push_back(locate(xref, sources, options,
                                    {{site.script, id, site.line, site.offset},
                                     names.fold(id),
                                     place_kind::definition}));
            places.back().label = labels.back();
        }
    }
    sort_by_file_and_line(places);
    for (const located& p : places)
        put_line(err, p);
}

namespace {

// Whether a PROC line, trimmed, begins PROC CLOSED and then a word (in any case).
bool is_closed_proc_line(std::string_view text) {
    // Takes one word and the blanks after it off the front of text, so the calls depend on their
    // order: "PROC CLOSED Foo(" becomes "CLOSED Foo(" and then "Foo(".
    const auto word = [&](std::string_view w) {
        if (text.size() < w.size() || name_compare(text.substr(0, w.size()), w) != 0)
            return false;
        text.remove_prefix(w.size());
        const std::size_t blanks = text.find_first_not_of(" \t");
        // Zero blanks means the word runs on, as in "PROCEDURE" or "CLOSED()"; npos means nothing
        // follows it. Both fail, so a match always leaves something after CLOSED.
        if (blanks == 0 || blanks == std::string_view::npos)
            return false;
        text.remove_prefix(blanks);
        return true;
    };
    return word("proc") && word("closed");
}

// "file:line:column" of a place.
std::string where_text(const located& p) {
    return visible_text(p.file, 200) + ":" + std::to_string(p.line) + ":" +
           std::to_string(p.column);
}

} // namespace

// Looks for evidence in the direction opposite to the naming of this run. With the report's naming
// it searches the recorded calls for the one a PROC CLOSED line leaves behind; with full names it
// rereads the source lines of the definitions. An empty result means there is nothing to say.
std::string other_naming_note(const cross_reference& xref, const script_sources& sources,
                              const query_options& options, std::string_view name) {
    std::string bare(name);
    // Accepts the name with or without its parentheses: "Total()" and "Total" both become "Total".
    // A bare "()" is left alone, as cutting it would leave nothing.
    if (bare.size() > 2 && bare.ends_with("()"))
        bare.resize(bare.size() - 2);
    if (bare.empty() || bare.find_first_of("*/\\.") != std::string::npos)
        return {};
    const name_table& names = xref.names;
    const std::uint32_t closed = find_fold(names, "Closed()");
    const proc_entry* closed_proc = xref.procs.lookup_fold(closed);
    if (xref.naming == proc_naming::report) {
        // PROC CLOSED Foo( records a call of Foo() on the line that defines Closed().
        std::string form = bare.substr(0, PROC_NAME_LENGTH);
        capitalize_name(form);
        form += "()";
        const std::uint32_t fold = find_fold(names, form);
        // The note applies only if the name occurs in the model, Closed() is defined, and the name
        // has no procedure of its own that would answer the question.
        if (fold == NO_FOLD || closed_proc == nullptr || xref.procs.lookup_fold(fold) != nullptr)
            return {};
        for (const reference& ref : xref.references) {
            // The call must come from inside Closed(). NO_NAME is tested first, so a call at the
            // top level of a script never has its missing procedure folded.
            if (ref.kind != reference_kind::proc_call || names.fold(ref.target) != fold ||
                ref.from.proc == NO_NAME || names.fold(ref.from.proc) != closed)
                continue;
            for (const definition_site& site : closed_proc->definitions) {
                // The call belongs to the PROC line only if script and line agree and the
                // definition does not start after it. A call of the same name further down in the
                // body of Closed() is on another line and does not match.
                if (names.fold(site.script) != names.fold(ref.from.script) ||
                    site.line != ref.from.line || site.offset > ref.from.offset)
                    continue;
                const located p = locate(xref, sources, options, {ref.from, ref.target, ref.kind});
                capitalize_name(bare);
                return "kobril: with --full-names, " + visible_text(bare, 200) +
                       "() is the procedure that PROC CLOSED defines at " + where_text(p) +
                       "; without it, that PROC defines Closed() and calls " +
                       visible_text(form, 200) + "\n";
            }
        }
        return {};
    }
    // With full names, Closed() is what the report's naming makes of every PROC CLOSED Foo.
    if (name_compare(bare, "closed") != 0 || closed_proc != nullptr)
        return {};
    std::vector<located> places;
    for (std::size_t i = 0; i < xref.procs.ordered.size(); ++i) {
        const std::uint32_t proc = xref.procs.ordered_ids[i];
        for (const definition_site& site : xref.procs.ordered[i]->definitions) {
            const std::uint32_t script = names.fold(site.script);
            const source_line line = find_line(sources, script, site.offset);
            const query_place p{{site.script, proc, site.line, site.offset},
                                names.fold(proc),
                                reference_kind::definition};
            // The stored definition does not show that CLOSED stood before the name, so the source
            // line has to be read. Where no line is found the PROC cannot be recognized and is not
            // counted.
            if (line.line > 0 && is_closed_proc_line(line.text))
                places.push_back(locate(xref, sources, options, p));
        }
    }
    if (places.empty())
        return {};
    // The note gives one position only, so the sort decides which PROC is the first.
    sort_by_file_and_line(places);
    return "kobril: without --full-names, Closed() is the procedure that each PROC CLOSED "
           "defines, " +
           std::to_string(places.size()) +
           (places.size() == 1 ? " PROC, at " : " PROCs, the first at ") +
           where_text(places.front()) + "; with it, each defines the name after CLOSED\n";
}

// Builds two lists, dead entries and unused files, and sorts each by itself, so the unused files
// come after the dead entries in both output forms and not among them.
void write_dead_code(const cross_reference& xref, const script_sources& sources,
                     const query_options& options, const std::vector<loose_place>& unused,
                     output& out) {
    std::vector<located> places;
    const name_table& names = xref.names;
    // By number, each entry's fold is that of its kept name: no name is looked up again.
    for (std::size_t i = 0; i < xref.scripts.ordered.size(); ++i) {
        const script_entry& script = *xref.scripts.ordered[i];
        if (script.dead) {
            const std::uint32_t fold = names.fold(xref.scripts.ordered_ids[i]);
            places.push_back(locate(xref, sources, options,
                                    {{fold, NO_NAME, 1, 0}, fold, place_kind::script_file}));
            places.back().label = script.name;
        }
    }
    for (std::size_t i = 0; i < xref.procs.ordered.size(); ++i) {
        const proc_entry& proc = *xref.procs.ordered[i];
        // The test for definitions protects front(), which needs a list that is not empty. Only
        // the first definition is used, so a procedure defined twice still counts as one dead
        // entry.
        if (proc.dead && !proc.definitions.empty()) {
            const definition_site& site = proc.definitions.front();
            const std::uint32_t fold = names.fold(xref.procs.ordered_ids[i]);
            places.push_back(locate(
                xref, sources, options,
                {{site.script, fold, site.line, site.offset}, fold, place_kind::definition}));
            places.back().label = proc.name;
        }
    }
    sort_by_file_and_line(places);
    // The count is taken before the unused files are appended to places for JSON, or they would be
    // counted as dead entries too.
    const std::size_t dead = places.size();
    std::vector<located> loose;
    for (const loose_place& p : unused) {
        loose.push_back(locate_loose(options, p));
        // The label views the caller in the unused list passed in, not the copy in loose, so it
        // stays valid while loose grows and when its records are copied into places.
        loose.back().label = p.caller;
    }
    sort_by_file_and_line(loose);
    const int live_problems = count_dead_code(xref).live_problems;
    if (options.json) {
        places.insert(places.end(), loose.begin(), loose.end());
        put_json_head(out, options);
        put_json_places(out, places);
        out.put(",\n  \"dead\": ");
        out.put_number(static_cast<long long>(dead));
        out.put(",\n  \"unused\": ");
        out.put_number(static_cast<long long>(loose.size()));
        out.put(",\n  \"live_problems\": ");
        out.put_number(live_problems);
        out.put("\n}\n");
        return;
    }
    // Each line names the dead entry: a script's first line may well hold a PROC.
    for (const located& p : places)
        put_line(out, p);
    for (const located& p : loose)
        put_line(out, p, " (unused)");
    put_count(out, dead, "dead entry", "dead entries");
    out.put(" and ");
    put_count(out, loose.size(), "unused script file", "unused script files");
    out.put("; ");
    put_count(out, static_cast<std::size_t>(live_problems), "problem statement stands",
              "problem statements stand");
    out.put(" in live code and could reach some of the dead\n");
}
