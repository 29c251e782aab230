// The JSON view: the report's entries in the report's order, each name of a list with the
// references that put it there.
#include "report/json_writer.h"

#include "common/name_field.h"
#include "common/version.h"
#include "report/blocks.h"
#include "report/text_encoding.h"
#include "xref/liveness.h"
#include "xref/reference_index.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace {

// What one block of the view is written with: the model's parts every block reads, and the
// block's own text.
struct json_view {
    const cross_reference& xref;
    const reference_index& index;
    output& out;
    const focus_filter& focus;
    std::string folded; // reused: no allocation per key
    // The key of the procedure the last reference was made in: the references of a list
    // come from few procedures, one after another.
    std::uint32_t keyed_proc = NO_NAME;
    std::string proc_key;
};

// The names of the entries' lists a block holds, and the problems. An entry named in
// thousands of lists writes each with its references, a large part of a megabyte: it fills a
// block alone, and the blocks the threads are making at once stay small.
constexpr std::size_t BLOCK_NAMES = 1024;
constexpr std::size_t BLOCK_PROBLEMS = 1024;

// Separates the items of an array or object: nothing before the first.
void put_separator(output& out, bool& first, std::string_view separator) {
    if (!first)
        out.put(separator);
    first = false;
}

void put_key(output& out, std::string_view key) {
    out.put('"');
    out.put(key);
    out.put("\": ");
}

// The name as the model identifies it, folded as names compare: what a reader joins on.
void put_folded(json_view& v, std::string_view name) {
    // Script names are kept lowercase: most keys are their names.
    if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        put_json_string(v.out, name);
        return;
    }
    v.folded.assign(name);
    lowercase_name(v.folded);
    put_json_string(v.out, v.folded);
}

void put_proc_key(json_view& v, std::uint32_t proc) {
    if (proc != v.keyed_proc) {
        v.proc_key.assign(v.xref.names.text(proc));
        lowercase_name(v.proc_key);
        v.keyed_proc = proc;
    }
    put_json_string(v.out, v.proc_key);
}

// "name": ..., "key": ...
void put_name_and_key(json_view& v, std::string_view name) {
    v.out.put("\"name\": ");
    put_json_string(v.out, name);
    v.out.put(", \"key\": ");
    put_folded(v, name);
}

void put_optional_name(json_view& v, std::uint32_t id) {
    if (id == NO_NAME)
        v.out.put("null");
    else
        put_json_string(v.out, v.xref.names.text(id));
}

// [{"kind": "play", "line": 3, "procedure": "init()"}, ...]: what caller wrote to name target,
// in reading order, each with the key of the procedure it stands in (null outside one).
void put_references(json_view& v, std::span<const indexed_reference> refs) {
    v.out.put('[');
    bool first = true;
    for (const auto& [key, number] : refs) {
        const reference& ref = v.xref.references[number];
        put_separator(v.out, first, ", ");
        v.out.put("{\"kind\": \"");
        v.out.put(reference_kind_name(ref.kind));
        v.out.put("\", \"line\": ");
        v.out.put_number(ref.from.line);
        v.out.put(", \"procedure\": ");
        if (ref.from.proc == NO_NAME)
            v.out.put("null");
        else
            put_proc_key(v, ref.from.proc);
        v.out.put('}');
    }
    v.out.put(']');
}

enum class direction { callers, callees };

// The names of set as the report lists them (blank ones left out), each with its references:
// for callers, those each made to entry; for callees, those entry made to each.
void put_links(json_view& v, std::string_view key, const name_set& set, std::uint32_t entry_fold,
               direction dir) {
    const name_table& names = v.xref.names;
    v.out.put(", ");
    put_key(v.out, key);
    v.out.put('[');
    bool first = true;
    // The entry's references are in the order of the names it made them to.
    reference_walk made = walk_references_of(v.index, entry_fold);
    name_set_walk(names, set, [&](const name_node& node) {
        if (is_blank(names, node) || !focus_keeps_node(v.focus, node))
            return;
        const std::string_view name = names.text(node.id);
        put_separator(v.out, first, ", ");
        v.out.put('{');
        put_name_and_key(v, name);
        v.out.put(", \"references\": ");
        const std::uint32_t fold = names.fold(node.id);
        if (dir == direction::callers)
            put_references(v, references_between(v.index, fold, entry_fold));
        else
            put_references(v, next_references(made, fold));
        v.out.put('}');
    });
    v.out.put(']');
}

void put_site(json_view& v, const definition_site& site) {
    v.out.put("{\"script\": ");
    put_json_string(v.out, v.xref.names.text(site.script));
    v.out.put(", \"line\": ");
    v.out.put_number(site.line);
    v.out.put('}');
}

void put_script(json_view& v, const script_entry& entry, std::uint32_t fold) {
    v.out.put('{');
    put_name_and_key(v, entry.name);
    // A script is read before anything else is known of it; no file means it never was.
    v.out.put(", \"file\": ");
    if (entry.file.empty())
        v.out.put("null");
    else
        put_json_string(v.out, entry.file);
    v.out.put(", \"lines\": ");
    v.out.put_number(entry.lines);
    v.out.put(entry.read_failed ? ", \"read_failed\": true" : ", \"read_failed\": false");
    put_links(v, "called_by", entry.called_by, fold, direction::callers);
    put_links(v, "calls", entry.calls, fold, direction::callees);
    v.out.put(entry.dead ? ", \"dead\": true}" : ", \"dead\": false}");
}

void put_proc(json_view& v, const proc_entry& entry, std::uint32_t fold) {
    v.out.put('{');
    put_name_and_key(v, entry.name);
    v.out.put(", \"defined_in\": ");
    if (entry.definitions.empty())
        v.out.put("null");
    else
        put_site(v, entry.definitions.front());
    v.out.put(", \"redefined_in\": [");
    for (std::size_t i = 1; i < entry.definitions.size(); ++i) {
        if (i > 1)
            v.out.put(", ");
        put_site(v, entry.definitions[i]);
    }
    v.out.put(']');
    put_links(v, "called_by", entry.called_by, fold, direction::callers);
    put_links(v, "calls", entry.calls, fold, direction::callees);
    v.out.put(entry.dead ? ", \"dead\": true}" : ", \"dead\": false}");
}

void put_unresolved(json_view& v, const unresolved_entry& entry, std::uint32_t fold) {
    v.out.put('{');
    put_name_and_key(v, entry.name);
    put_links(v, "called_by", entry.called_by, fold, direction::callers);
    v.out.put('}');
}

void put_problem(json_view& v, const problem& p) {
    v.out.put("{\"script\": ");
    put_optional_name(v, p.at.script);
    v.out.put(", \"procedure\": ");
    put_optional_name(v, p.at.proc);
    v.out.put(", \"line\": ");
    v.out.put_number(p.at.line);
    v.out.put(", \"statement\": \"");
    v.out.put(statement_name(p.statement));
    v.out.put("\"}");
}

// The first of count items that keeps(i) holds, or count.
template <typename Keeps> std::size_t first_kept(std::size_t count, Keeps keeps) {
    std::size_t i = 0;
    while (i < count && !keeps(i))
        ++i;
    return i;
}

// An array of entries, one a line, at the given indent; an empty one stays on its key's line.
// Formatted in blocks on the pool's threads.
template <typename Entry, typename Put>
void put_entries(json_view& v, std::string_view indent, const registry<Entry>& reg,
                 name_target kind, worker_pool* pool, Put put) {
    v.out.put('[');
    const auto keeps = [&](std::size_t i) {
        return focus_keeps(v.focus, kind, static_cast<std::uint32_t>(i));
    };
    const std::size_t first = first_kept(reg.ordered.size(), keeps);
    // An entry weighs the names of its lists: each is written with its references.
    const auto weight_of = [&](std::size_t i) {
        const Entry& entry = *reg.ordered[first + i];
        if constexpr (requires { entry.calls; })
            return entry.called_by.nodes.size() + entry.calls.nodes.size();
        else
            return entry.called_by.nodes.size();
    };
    put_in_weighed_blocks(pool, v.out, reg.ordered.size() - first, BLOCK_NAMES, weight_of,
                          [&](std::size_t begin, std::size_t end, output& into) {
                              json_view block{v.xref, v.index, into, v.focus, {}, NO_NAME, {}};
                              for (std::size_t i = first + begin; i < first + end; ++i) {
                                  if (!keeps(i))
                                      continue;
                                  into.put(i == first ? "\n" : ",\n");
                                  into.put(indent);
                                  into.put("  ");
                                  put(block, *reg.ordered[i],
                                      v.xref.names.fold(reg.ordered_ids[i]));
                              }
                          });
    if (first < reg.ordered.size()) {
        v.out.put('\n');
        v.out.put(indent);
    }
    v.out.put(']');
}

} // namespace

void write_json(const cross_reference& xref, const focus_options& focus, output& out,
                worker_pool* pool) {
    const reference_index index = index_references(xref, pool);
    const focus_filter filter = make_focus_filter(xref, focus);
    json_view v{xref, index, out, filter, {}, NO_NAME, {}};
    out.put("{\n  \"format\": 1,\n  \"kobril\": ");
    put_json_string(out, kobril_version);
    out.put(",\n  \"first_script\": ");
    put_json_string(out, xref.first_script);
    out.put(xref.naming == proc_naming::full ? ",\n  \"names\": \"full\""
                                             : ",\n  \"names\": \"report\"");
    out.put(xref.directory_unknown ? ",\n  \"directory_unknown\": true"
                                   : ",\n  \"directory_unknown\": false");

    out.put(",\n  \"scripts\": ");
    put_entries(v, "  ", xref.scripts, name_target::script, pool, put_script);
    out.put(",\n  \"procedures\": ");
    put_entries(v, "  ", xref.procs, name_target::procedure, pool, put_proc);
    out.put(",\n  \"unresolved\": {\n    \"scripts\": ");
    put_entries(v, "    ", xref.unresolved_scripts, name_target::unresolved_script, pool,
                put_unresolved);
    out.put(",\n    \"procedures\": ");
    put_entries(v, "    ", xref.unresolved_procs, name_target::unresolved_procedure, pool,
                put_unresolved);
    out.put("\n  }");

    out.put(",\n  \"unused_scripts\": [");
    bool first = true;
    for (const std::string& name : xref.unused_scripts) {
        if (!v.focus.all)
            break; // nothing reaches an unused script, so no focus keeps one
        put_separator(out, first, ", ");
        put_json_string(out, name);
    }
    out.put(']');

    out.put(",\n  \"problems\": [");
    const auto keeps = [&](std::size_t i) {
        return focus_keeps_place(filter, xref.problems[i].at);
    };
    const std::size_t first_problem = first_kept(xref.problems.size(), keeps);
    put_in_blocks(pool, out, xref.problems.size() - first_problem, BLOCK_PROBLEMS,
                  [&](std::size_t begin, std::size_t end, output& into) {
                      json_view block{xref, index, into, filter, {}, NO_NAME, {}};
                      for (std::size_t i = first_problem + begin; i < first_problem + end; ++i) {
                          if (!keeps(i))
                              continue;
                          into.put(i == first_problem ? "\n    " : ",\n    ");
                          put_problem(block, xref.problems[i]);
                      }
                  });
    out.put(first_problem == xref.problems.size() ? "]" : "\n  ]");
    const dead_count dead = count_dead_code(xref);
    out.put(",\n  \"dead\": {\"scripts\": ");
    out.put_number(dead.scripts);
    out.put(", \"procedures\": ");
    out.put_number(dead.procedures);
    out.put(", \"live_problems\": ");
    out.put_number(dead.live_problems);
    out.put("}\n}\n");
    out.flush();
}
