// The call tree, walked with an explicit stack so that a chain of any length prints.
#include "report/tree_writer.h"

#include "common/name_field.h"
#include "common/version.h"
#include "report/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

// Prints who calls whom as indented text or as JSON, depth first from the given roots.
// build_call_graph numbers the entries and packs the references into one child list per node,
// turned round for a reverse query. write_tree then walks those lists: visit puts a node's line,
// marks it if it was opened before, and otherwise pushes a frame for its children. The line count
// and the record of opened nodes run on across roots, so a node opened under one root is only
// referred to under a later one.
constexpr int INDENT = 4;

// Every entry as a number, and the entries each one leads to (or is led to from).
struct call_graph {
    // Indexed by node number, the way back from number.
    std::vector<entry_id> entries;
    std::array<std::vector<std::uint32_t>, 4> number; // by entry type, then fold
    // Has one element more than there are nodes, so start[n + 1] is valid for the last node too;
    // equal neighbours mean no children.
    std::vector<std::uint32_t> start;                 // children of n: from start[n]
    std::vector<std::uint32_t> children;              // to start[n + 1]
};

constexpr std::uint32_t NO_NODE = UINT32_MAX;

// NO_NODE comes back both for a fold beyond the table and for a name that has no entry of this
// type.
std::uint32_t node_of(const call_graph& g, const entry_id& e) {
    const std::vector<std::uint32_t>& numbers = g.number[static_cast<std::size_t>(e.type)];
    return e.fold < numbers.size() ? numbers[e.fold] : NO_NODE;
}

// The registries share one numbering: after 3 scripts (0 to 2) the first procedure is 3. The
// number is taken before the push, when the size is still the index of the new entry. Names
// without an entry of this type keep NO_NODE.
template <typename Registry>
void number_entries(call_graph& g, const name_table& names, const Registry& registry,
                    entry_type type) {
    std::vector<std::uint32_t>& numbers = g.number[static_cast<std::size_t>(type)];
    numbers.assign(names.size(), NO_NODE);
    for (const auto& [key, entry] : registry) {
        const entry_id e{type, find_fold(names, entry.name)};
        numbers[e.fold] = static_cast<std::uint32_t>(g.entries.size());
        g.entries.push_back(e);
    }
}

// The entry a reference names.
entry_id target_of(const cross_reference& xref, const reference& ref) {
    const std::uint32_t fold = xref.names.fold(ref.target);
    if (ref.kind == reference_kind::proc_call)
        return {ref.resolved ? entry_type::procedure : entry_type::unresolved_procedure, fold};
    return {ref.resolved ? entry_type::script : entry_type::unresolved_script, fold};
}

// The script at its top level, or the procedure, that made a reference.
entry_id holder_of(const cross_reference& xref, const reference& ref) {
    // The procedure goes first: a reference made in a body belongs to it and not to the script
    // around it.
    if (ref.from.proc != NO_NAME)
        return {entry_type::procedure, xref.names.fold(ref.from.proc)};
    return {entry_type::script, xref.names.fold(ref.from.script)};
}

// Numbers all entries first, since edges are stored as node numbers. Edges are then counted,
// placed by node and thinned of repeats, which keeps the order in which the references were read.
call_graph build_call_graph(const cross_reference& xref, bool reverse) {
    call_graph g;
    number_entries(g, xref.names, xref.scripts, entry_type::script);
    number_entries(g, xref.names, xref.procs, entry_type::procedure);
    number_entries(g, xref.names, xref.unresolved_scripts, entry_type::unresolved_script);
    number_entries(g, xref.names, xref.unresolved_procs, entry_type::unresolved_procedure);
    // The edges of each node in reading order, counted first so that they are placed in one
    // pass: the large applications have millions of references.
    auto edge_of = [&](const reference& ref) {
        std::uint32_t from = node_of(g, holder_of(xref, ref));
        std::uint32_t to = node_of(g, target_of(xref, ref));
        // Both passes over the references skip the same edges through this one test; if they
        // differed, the counts would no longer match the slots filled.
        if (from == NO_NODE || to == NO_NODE)
            return std::pair{NO_NODE, NO_NODE};
        return reverse ? std::pair{to, from} : std::pair{from, to};
    };
    // Counts go one place up, so that the running sum turns them into starts: 2, 0 and 3 edges
    // give 0, 2, 2, 5.
    std::vector<std::uint32_t> begin(g.entries.size() + 1, 0);
    for (const reference& ref : xref.references) {
        const auto [from, to] = edge_of(ref);
        if (from != NO_NODE)
            ++begin[from + 1];
    }
    for (std::size_t n = 1; n < begin.size(); ++n)
        begin[n] += begin[n - 1];
    std::vector<std::uint32_t> targets(begin.back());
    // A copy that moves on as slots are filled; begin itself must stay as it is for the pass that
    // drops repeats.
    std::vector<std::uint32_t> next(begin.begin(), begin.end() - 1);
    for (const reference& ref : xref.references) {
        const auto [from, to] = edge_of(ref);
        if (from != NO_NODE)
            targets[next[from]++] = to;
    }
    // Each child once, where it was first named.
    std::vector<std::uint32_t> seen_from(g.entries.size(), NO_NODE);
    g.start.assign(g.entries.size() + 1, 0);
    for (std::uint32_t from = 0; from < g.entries.size(); ++from) {
        for (std::uint32_t i = begin[from]; i < begin[from + 1]; ++i) {
            // The mark is the number of the node at work, so nothing has to be cleared between
            // nodes: a mark left by an earlier one does not match.
            if (seen_from[targets[i]] == from)
                continue;
            seen_from[targets[i]] = from;
            g.children.push_back(targets[i]);
        }
        // Set for nodes without children as well, or their range would not be empty.
        g.start[from + 1] = static_cast<std::uint32_t>(g.children.size());
    }
    return g;
}

// Where an entry is: a procedure's first PROC, a script's first line; nothing if unresolved.
struct where {
    // Only a view: the text it refers to must outlive the whole walk, as places keeps it.
    std::string_view file;
    // 0 means that there is no place; both line writers test this and not file.
    int line = 0;
};

where where_of(const cross_reference& xref, const script_sources& sources, const entry_id& e) {
    if (e.type == entry_type::script) {
        const script_entry* s = xref.scripts.lookup_fold(e.fold);
        return {s != nullptr ? std::string_view(s->file) : std::string_view(), 1};
    }
    if (e.type == entry_type::procedure) {
        const proc_entry* p = xref.procs.lookup_fold(e.fold);
        if (p == nullptr || p->definitions.empty())
            return {};
        const definition_site& site = p->definitions.front();
        const std::uint32_t script = xref.names.fold(site.script);
        const source_line found = find_line(sources, script, site.offset);
        // The line found in the source is preferred; when none is found, the one stored with the
        // definition stands in.
        return {file_of(xref, sources, script), found.line > 0 ? found.line : site.line};
    }
    return {};
}

// recursive is for a node still open on the path to this line, see for one opened earlier and
// already left.
enum class mark { none, see, recursive };

struct tree_line {
    int depth;
    std::uint32_t node;
    mark seen;
    long long see; // the line where the node was expanded
};

// next is where to go on once a child's subtree is done, which takes the place of a return
// address.
struct frame {
    std::uint32_t node;
    std::uint32_t next; // in g.children
    int depth;
};

// For depth 2 the line gets 8 spaces, then the name, two spaces, file:line and, for a marked node,
// its reference, such as " [see 4]".
void put_text_line(output& out, const where& w, std::string_view name, const tree_line& t) {
    out.put_spaces(static_cast<std::size_t>(t.depth) * INDENT);
    put_visible_text(out, name);
    out.put("  ");
    if (w.line == 0) {
        out.put("(unresolved)");
    } else {
        put_visible_text(out, w.file);
        out.put(':');
        out.put_number(w.line);
    }
    if (t.seen != mark::none) {
        out.put(t.seen == mark::see ? " [see " : " [recursive: see ");
        out.put_number(t.see);
        out.put(']');
    }
    out.put('\n');
}

void put_json_line(output& out, const where& w, std::string_view name, const tree_line& t,
                   bool first) {
    out.put(first ? "\n    " : ",\n    ");
    out.put("{\"depth\": ");
    out.put_number(t.depth);
    // A copy, because lowercase_name changes its argument and the name is still to be put as it
    // stands.
    std::string key(name);
    lowercase_name(key);
    out.put(", \"key\": ");
    put_json_string(out, key);
    out.put(", \"name\": ");
    put_json_string(out, name);
    out.put(", \"file\": ");
    if (w.line == 0)
        out.put("null");
    else
        put_json_string(out, w.file);
    out.put(", \"line\": ");
    out.put_number(w.line);
    out.put(", \"mark\": ");
    out.put(t.seen == mark::none ? "null" : t.seen == mark::see ? "\"see\"" : "\"recursive\"");
    out.put(", \"see\": ");
    out.put_number(t.see);
    out.put('}');
}

} // namespace

void write_tree(const cross_reference& xref, const script_sources& sources,
                const query_options& options, const std::vector<entry_id>& roots, output& out) {
    const call_graph g = build_call_graph(xref, options.reverse);
    // Lines count from 1, which leaves 0 to mean not opened yet.
    std::vector<long long> expanded_at(g.entries.size(), 0);
    std::vector<bool> on_path(g.entries.size(), false);
    std::vector<frame> stack;
    long long line_number = 0;
    bool first = true;
    if (options.json) {
        out.put("{\n  \"format\": 1,\n  \"kobril\": ");
        put_json_string(out, kobril_version);
        out.put(",\n  \"query\": \"tree\",\n  \"name\": ");
        put_json_string(out, options.name);
        out.put(options.reverse ? ",\n  \"reverse\": true" : ",\n  \"reverse\": false");
        out.put(",\n  \"lines\": [");
    }
    // Where each node is, found the first time it is put: a node may be put many times.
    std::vector<where> places(g.entries.size());
    std::vector<bool> placed(g.entries.size(), false);
    auto put_node = [&](const tree_line& t) {
        // Counted before the line is put, so that visit can read this line's own number
        // afterwards.
        ++line_number;
        const entry_id& e = g.entries[t.node];
        if (!placed[t.node]) {
            places[t.node] = where_of(xref, sources, e);
            placed[t.node] = true;
        }
        const where& w = places[t.node];
        if (options.json)
            put_json_line(out, w, entry_name(xref, e), t, first);
        else
            put_text_line(out, w, entry_name(xref, e), t);
        first = false;
    };
    // Opens node below the line just put, unless it was opened before or the depth is reached.
    auto visit = [&](std::uint32_t node, int depth) {
        tree_line t{depth, node, mark::none, 0};
        // Tested before expanded_at, which is set for nodes on the path too: in A, B, A the second
        // A would otherwise be marked as see.
        if (on_path[node]) {
            t.seen = mark::recursive;
            t.see = expanded_at[node];
        } else if (expanded_at[node] != 0) {
            t.seen = mark::see;
            t.see = expanded_at[node];
        }
        put_node(t);
        const bool has_children = g.start[node] != g.start[node + 1];
        // A node without children or cut off by the depth is not recorded as opened. It gets no
        // mark when met again, and a cut one can still be opened where it turns up higher in the
        // tree. A negative depth sets no limit; 0 prints just the roots.
        if (t.seen != mark::none || !has_children || (options.depth >= 0 && depth >= options.depth))
            return;
        expanded_at[node] = line_number;
        on_path[node] = true;
        stack.push_back({node, g.start[node], depth});
    };
    for (const entry_id& root : roots) {
        const std::uint32_t node = node_of(g, root);
        if (node == NO_NODE)
            continue;
        visit(node, 0);
        while (!stack.empty()) {
            frame& top = stack.back();
            // With its children done the node leaves the path but keeps its line in expanded_at,
            // so a later meeting is marked as see and no longer as recursive.
            if (top.next == g.start[top.node + 1]) {
                on_path[top.node] = false;
                stack.pop_back();
                continue;
            }
            // The position moves on before the visit, while the reference to the frame is still
            // valid.
            const std::uint32_t child = g.children[top.next++];
            visit(child, top.depth + 1); // may grow the stack: top is not used after it
        }
    }
    // first is still true when no root had a node; the list then closes at once as [].
    if (options.json)
        out.put(first ? "]\n}\n" : "\n  ]\n}\n");
}
