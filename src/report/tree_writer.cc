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

constexpr int INDENT = 4;
// Past this depth a text line is indented no further and says its depth instead: a chain of any
// length would otherwise write indentation that grows with the square of its length.
constexpr int INDENTED_DEPTH = 40;

// Where an entry is: a procedure's first PROC, a script's first line; nothing if unresolved.
struct where {
    std::string file; // as the answer gives it
    // 0 means that there is no place; both line writers test this and not file.
    int line = 0;
};

where where_of(const cross_reference& xref, const script_sources& sources,
               const query_options& options, const entry_id& e) {
    if (e.type == entry_type::script) {
        const script_entry* s = xref.scripts.lookup_fold(e.fold);
        return {answer_path(options, s != nullptr ? std::string_view(s->file) : std::string_view()),
                1};
    }
    if (e.type == entry_type::procedure) {
        const proc_entry* p = xref.procs.lookup_fold(e.fold);
        if (p == nullptr || p->definitions.empty())
            return {};
        const definition_site& site = p->definitions.front();
        const std::uint32_t script = xref.names.fold(site.script);
        const source_line found = find_line(sources, script, site.offset);
        return {answer_path(options, file_of(xref, sources, script)),
                found.line > 0 ? found.line : site.line};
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

struct frame {
    std::uint32_t node;
    std::uint32_t next; // in the children's lists
    int depth;
};

void put_text_line(output& out, const where& w, std::string_view name, const tree_line& t) {
    out.put_spaces(static_cast<std::size_t>(std::min(t.depth, INDENTED_DEPTH)) * INDENT);
    if (t.depth > INDENTED_DEPTH) {
        out.put("(depth ");
        out.put_number(t.depth);
        out.put(") ");
    }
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
    const entry_graph& g = xref.graph;
    const vertex_lists& children = options.reverse ? g.stated_by : g.statements;
    std::vector<long long> first_at(g.size, 0); // the line of each node's first occurrence
    std::vector<bool> on_path(g.size, false);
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
    std::vector<where> places(g.size);
    std::vector<bool> placed(g.size, false);
    auto put_node = [&](const tree_line& t) {
        ++line_number;
        const entry_id& e = g.entries[t.node];
        if (!placed[t.node]) {
            places[t.node] = where_of(xref, sources, options, e);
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
        if (on_path[node]) {
            t.seen = mark::recursive;
            t.see = first_at[node];
        } else if (first_at[node] != 0) {
            t.seen = mark::see;
            t.see = first_at[node];
        }
        put_node(t);
        const bool has_children = !listed(children, node).empty();
        if (t.seen != mark::none)
            return;
        first_at[node] = line_number;
        if (!has_children || (options.depth >= 0 && depth >= options.depth))
            return;
        on_path[node] = true;
        stack.push_back({node, children.start[node], depth});
    };
    for (const entry_id& root : roots) {
        const std::uint32_t node = vertex_of(xref, root);
        if (node == NO_VERTEX || node < g.scripts)
            continue;
        visit(node, 0);
        while (!stack.empty()) {
            frame& top = stack.back();
            if (top.next == children.start[top.node + 1]) {
                on_path[top.node] = false;
                stack.pop_back();
                continue;
            }
            const std::uint32_t child = children.to[top.next++];
            // The pseudo-callers hold no entry of the tree.
            if (child >= g.scripts)
                visit(child, top.depth + 1); // may grow the stack: top is not used after it
        }
    }
    if (options.json)
        out.put(first ? "]\n}\n" : "\n  ]\n}\n");
}
