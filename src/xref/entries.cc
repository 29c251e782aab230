// The entries of the model, what names them, and the graph they make.
#include "xref/entries.h"

#include "common/name_field.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <utility>

std::string_view entry_type_name(entry_type type) {
    switch (type) {
    case entry_type::script:
        return "script";
    case entry_type::procedure:
        return "procedure";
    case entry_type::unresolved_script:
        return "unresolved script";
    case entry_type::unresolved_procedure:
        return "unresolved procedure";
    case entry_type::unused_script:
        return "unused script";
    case entry_type::user:
        return USER;
    case entry_type::command_line:
        return COMMAND_LINE;
    case entry_type::none:
        break;
    }
    return "";
}

// Whether the kept name is "*Command line*": both pseudo-callers begin with "*", which few
// names do.
static bool is_command_line(const name_table& names, std::uint32_t id) {
    const std::string_view text = names.text(id);
    return !text.empty() && text[0] == '*' && name_compare(text, COMMAND_LINE) == 0;
}

entry_id holder_of(const cross_reference& xref, const place& at) {
    const name_table& names = xref.names;
    if (at.proc != NO_NAME)
        return {entry_type::procedure, names.fold(at.proc)};
    if (is_command_line(names, at.script))
        return {entry_type::command_line, NO_FOLD};
    return {entry_type::script, names.fold(at.script)};
}

entry_id target_of(const cross_reference& xref, const reference& ref) {
    const std::uint32_t fold = xref.names.fold(ref.target);
    if (ref.kind == reference_kind::proc_call) {
        if (xref.procs.lookup_fold(fold) != nullptr)
            return {entry_type::procedure, fold};
        if (xref.unresolved_procs.lookup_fold(fold) != nullptr)
            return {entry_type::unresolved_procedure, fold};
        return {entry_type::none, fold};
    }
    if (ref.resolved && xref.scripts.lookup_fold(fold) != nullptr)
        return {entry_type::script, fold};
    if (xref.unresolved_scripts.lookup_fold(fold) != nullptr)
        return {entry_type::unresolved_script, fold};
    return {entry_type::none, fold};
}

std::uint32_t vertex_of_number(const entry_graph& g, entry_type type, std::uint32_t number) {
    switch (type) {
    case entry_type::user:
        return USER_VERTEX;
    case entry_type::command_line:
        return COMMAND_LINE_VERTEX;
    case entry_type::none:
    case entry_type::unused_script:
        return NO_VERTEX;
    case entry_type::script:
    case entry_type::procedure:
    case entry_type::unresolved_script:
    case entry_type::unresolved_procedure:
        break;
    }
    if (number == NO_NAME)
        return NO_VERTEX;
    switch (type) {
    case entry_type::script:
        return g.scripts + number;
    case entry_type::procedure:
        return g.procs + number;
    case entry_type::unresolved_script:
        return g.unresolved_scripts + number;
    default:
        return g.unresolved_procs + number;
    }
}

std::uint32_t vertex_of(const cross_reference& xref, const entry_id& entry) {
    std::uint32_t number = NO_NAME;
    switch (entry.type) {
    case entry_type::script:
        number = xref.scripts.number_of(entry.fold);
        break;
    case entry_type::procedure:
        number = xref.procs.number_of(entry.fold);
        break;
    case entry_type::unresolved_script:
        number = xref.unresolved_scripts.number_of(entry.fold);
        break;
    case entry_type::unresolved_procedure:
        number = xref.unresolved_procs.number_of(entry.fold);
        break;
    case entry_type::none:
    case entry_type::user:
    case entry_type::command_line:
    case entry_type::unused_script:
        break;
    }
    return vertex_of_number(xref.graph, entry.type, number);
}

namespace {

// What a reference names and who holds it, as vertices: NO_VERTEX where none.
struct reference_vertices {
    std::uint32_t to;
    std::uint32_t script;
    std::uint32_t proc;
};

// Lists made from the pairs that each_pair gives, in its order, each target once per source:
// counted first and placed in one pass, since an application has millions of references.
template <typename EachPair>
vertex_lists make_lists(std::uint32_t size, const EachPair& each_pair) {
    vertex_lists lists;
    lists.start.assign(std::size_t{size} + 1, 0);
    each_pair([&](std::uint32_t from, std::uint32_t) { ++lists.start[from + 1]; });
    for (std::size_t v = 1; v < lists.start.size(); ++v)
        lists.start[v] += lists.start[v - 1];
    lists.to.resize(lists.start.back());
    std::vector<std::uint32_t> next(lists.start.begin(), lists.start.end() - 1);
    each_pair([&](std::uint32_t from, std::uint32_t to) { lists.to[next[from]++] = to; });
    // Each target kept where it was first given.
    std::vector<std::uint32_t> seen_from(size, NO_VERTEX);
    std::uint32_t kept = 0;
    std::uint32_t begin = 0;
    for (std::uint32_t v = 0; v < size; ++v) {
        const std::uint32_t end = lists.start[v + 1];
        lists.start[v] = kept;
        for (std::uint32_t i = begin; i < end; ++i) {
            const std::uint32_t to = lists.to[i];
            if (seen_from[to] == v)
                continue;
            seen_from[to] = v;
            lists.to[kept++] = to;
        }
        begin = end;
    }
    lists.start[size] = kept;
    lists.to.resize(kept);
    lists.to.shrink_to_fit();
    return lists;
}

// The lists of make_lists, from the pairs that each_pair_in(first, last, pair) gives for the
// items first to last - 1 in item order, made on the pool's threads. The items are cut into
// runs and the sources into bands. Each run's pairs are made and sorted by band on a thread;
// then each band's lists are made on a thread from its pairs, run after run so in item order,
// as make_lists makes them; then they are put one after the other.
template <typename EachPairIn>
vertex_lists make_lists_on_threads(std::uint32_t size, std::size_t count,
                                   const EachPairIn& each_pair_in, worker_pool* pool) {
    const auto threads = static_cast<std::size_t>(pool_threads(pool));
    // Below this many items the threads would cost more than they save.
    constexpr std::size_t FEW_ITEMS = 4096;
    using vertex_pair = std::pair<std::uint32_t, std::uint32_t>;
    if (threads == 1 || count < FEW_ITEMS || size == 0) {
        // Made once: make_lists asks for them twice.
        std::vector<vertex_pair> pairs;
        pairs.reserve(count);
        each_pair_in(std::size_t{0}, count,
                     [&](std::uint32_t from, std::uint32_t to) { pairs.emplace_back(from, to); });
        return make_lists(size, [&](const auto& pair) {
            for (const vertex_pair& p : pairs)
                pair(p.first, p.second);
        });
    }
    const std::size_t runs = 4 * threads;
    const std::size_t bands = std::min<std::size_t>(4 * threads, size);
    const std::size_t band_width = (std::size_t{size} + bands - 1) / bands;
    // Of run r: its pairs by band, in item order in each; band b's from band_at[r * (bands + 1)
    // + b] to that of b + 1.
    std::vector<std::vector<vertex_pair>> run_pairs(runs);
    std::vector<std::uint32_t> band_at(runs * (bands + 1), 0);
    parallel_for(pool, runs, 1, [&](std::size_t first, std::size_t last) {
        std::vector<vertex_pair> made;
        for (std::size_t r = first; r < last; ++r) {
            made.clear();
            each_pair_in(
                r * count / runs, (r + 1) * count / runs,
                [&](std::uint32_t from, std::uint32_t to) { made.emplace_back(from, to); });
            std::uint32_t* at = band_at.data() + r * (bands + 1);
            for (const vertex_pair& p : made)
                ++at[p.first / band_width + 1];
            for (std::size_t b = 1; b <= bands; ++b)
                at[b] += at[b - 1];
            std::vector<std::uint32_t> next(at, at + bands);
            std::vector<vertex_pair>& sorted = run_pairs[r];
            sorted.resize(made.size());
            for (const vertex_pair& p : made)
                sorted[next[p.first / band_width]++] = p;
        }
    });
    // Band b's lists: start[v + 1] for each v of the band is set to the end of v's list in
    // band_lists[b]. A source lies in one band, so the bands set apart parts of start.
    vertex_lists lists;
    lists.start.assign(std::size_t{size} + 1, 0);
    std::vector<std::vector<std::uint32_t>> band_lists(bands);
    const auto first_of_band = [&](std::size_t b) {
        return static_cast<std::uint32_t>(std::min<std::size_t>(size, b * band_width));
    };
    std::atomic<std::size_t> next_band{0};
    auto make_bands = [&](int) {
        // A bit for each target of the list being made, cleared again after it: a thread
        // holds a bit per vertex rather than a word.
        std::vector<std::uint64_t> seen((std::size_t{size} + 63) / 64, 0);
        std::vector<std::uint32_t> sorted; // the band's targets by source, in item order
        for (std::size_t b = next_band++; b < bands; b = next_band++) {
            const std::uint32_t v0 = first_of_band(b);
            const std::uint32_t v1 = first_of_band(b + 1);
            std::uint32_t* start = lists.start.data();
            std::uint32_t n = 0;
            for (std::size_t r = 0; r < runs; ++r) {
                const std::uint32_t* at = band_at.data() + r * (bands + 1);
                for (std::uint32_t i = at[b]; i < at[b + 1]; ++i)
                    ++start[run_pairs[r][i].first + 1];
                n += at[b + 1] - at[b];
            }
            std::uint32_t placed = 0;
            for (std::uint32_t v = v0; v < v1; ++v) {
                const std::uint32_t listed_here = start[v + 1];
                start[v + 1] = placed;
                placed += listed_here;
            }
            // start[v + 1] is now where v's list begins in sorted; placed, where it ends.
            sorted.resize(n);
            for (std::size_t r = 0; r < runs; ++r) {
                const std::uint32_t* at = band_at.data() + r * (bands + 1);
                for (std::uint32_t i = at[b]; i < at[b + 1]; ++i) {
                    const vertex_pair& p = run_pairs[r][i];
                    sorted[start[p.first + 1]++] = p.second;
                }
            }
            std::vector<std::uint32_t>& kept = band_lists[b];
            std::uint32_t list_begin = 0;
            for (std::uint32_t v = v0; v < v1; ++v) {
                const std::uint32_t list_end = start[v + 1];
                const std::size_t first_kept = kept.size();
                for (std::uint32_t i = list_begin; i < list_end; ++i) {
                    const std::uint32_t to = sorted[i];
                    std::uint64_t& word = seen[to / 64];
                    const std::uint64_t bit = std::uint64_t{1} << (to % 64);
                    if ((word & bit) != 0)
                        continue;
                    word |= bit;
                    kept.push_back(to);
                }
                for (std::size_t i = first_kept; i < kept.size(); ++i)
                    seen[kept[i] / 64] = 0;
                start[v + 1] = static_cast<std::uint32_t>(kept.size());
                list_begin = list_end;
            }
        }
    };
    run_on_every_thread(*pool, make_bands);
    run_pairs = {};
    std::size_t total = 0;
    for (const std::vector<std::uint32_t>& kept : band_lists)
        total += kept.size();
    lists.to.reserve(total);
    for (std::size_t b = 0; b < bands; ++b) {
        const auto before = static_cast<std::uint32_t>(lists.to.size());
        for (std::uint32_t v = first_of_band(b); v < first_of_band(b + 1); ++v)
            lists.start[v + 1] += before;
        lists.to.insert(lists.to.end(), band_lists[b].begin(), band_lists[b].end());
    }
    return lists;
}

// The same lists turned around: the sources of each target, in source order.
vertex_lists reversed(const vertex_lists& lists, std::uint32_t size) {
    return make_lists(size, [&](const auto& pair) {
        for (std::uint32_t v = 0; v < size; ++v) {
            for (const std::uint32_t to : listed(lists, v))
                pair(to, v);
        }
    });
}

template <typename Entry>
void add_vertices(entry_graph& g, const name_table& names, const registry<Entry>& reg,
                  entry_type type) {
    for (const std::uint32_t id : reg.ordered_ids)
        g.entries.push_back({type, names.fold(id)});
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    lowercase_name(lower);
    return lower;
}

// The last part of a path, after its last "\" or "/"; the whole text when it has none.
std::string_view last_part(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A path as DOS reads it: "\" for every "/", which it takes alike, a run of them as one, and
// no leading ".\".
std::string dos_path_form(std::string_view path) {
    std::string text;
    for (const char c : path) {
        const char separator = c == '/' ? '\\' : c;
        if (separator == '\\' && !text.empty() && text.back() == '\\')
            continue;
        text += separator;
    }
    while (text.starts_with(".\\"))
        text.erase(0, 2);
    return text;
}

// name without a trailing "()".
std::string_view bare_name(std::string_view name) {
    if (name.ends_with("()"))
        name.remove_suffix(2);
    return name;
}

void add_other_names(cross_reference& xref) {
    entry_graph& g = xref.graph;
    for (const auto& [key, script] : xref.scripts) {
        const std::string_view name = script.name;
        if (name.find_first_of("\\/") == std::string_view::npos)
            continue;
        const entry_id e{entry_type::script, find_fold(xref.names, name)};
        g.other_names.emplace_back(lowered(last_part(name)), e);
        if (const std::string form = dos_path_form(name); form != name)
            g.other_names.emplace_back(lowered(form), e);
    }
    // In the full naming a long name is found by the name the report would give it.
    if (xref.naming == proc_naming::full) {
        for (const auto& [key, proc] : xref.procs) {
            const std::string_view bare = bare_name(proc.name);
            if (bare.size() > PROC_NAME_LENGTH)
                g.other_names.emplace_back(
                    lowered(std::string(bare.substr(0, PROC_NAME_LENGTH)) + "()"),
                    entry_id{entry_type::procedure, find_fold(xref.names, proc.name)});
        }
    }
    std::stable_sort(g.other_names.begin(), g.other_names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

} // namespace

void make_entry_graph(cross_reference& xref, worker_pool* pool) {
    const name_table& names = xref.names;
    entry_graph g;
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    g.procs = g.scripts + count(xref.scripts.size());
    g.unresolved_scripts = g.procs + count(xref.procs.size());
    g.unresolved_procs = g.unresolved_scripts + count(xref.unresolved_scripts.size());
    g.size = g.unresolved_procs + count(xref.unresolved_procs.size());
    g.entries.reserve(g.size);
    g.entries.push_back({entry_type::user, NO_FOLD});
    g.entries.push_back({entry_type::command_line, NO_FOLD});
    add_vertices(g, names, xref.scripts, entry_type::script);
    add_vertices(g, names, xref.procs, entry_type::procedure);
    add_vertices(g, names, xref.unresolved_scripts, entry_type::unresolved_script);
    add_vertices(g, names, xref.unresolved_procs, entry_type::unresolved_procedure);

    const std::uint32_t command_line = find_fold(names, COMMAND_LINE);
    const auto script_vertex = [&](std::uint32_t id) {
        const std::uint32_t fold = names.fold(id);
        return fold == command_line
                   ? COMMAND_LINE_VERTEX
                   : vertex_of_number(g, entry_type::script, xref.scripts.number_of(fold));
    };
    const auto proc_vertex = [&](std::uint32_t id) {
        return id == NO_NAME ? NO_VERTEX
                             : vertex_of_number(g, entry_type::procedure,
                                                xref.procs.number_of(names.fold(id)));
    };
    const auto target_vertex = [&](const reference& ref) {
        const entry_id e = target_of(xref, ref);
        if (e.type == entry_type::none)
            return NO_VERTEX;
        return vertex_of_number(g, e.type,
                                e.type == entry_type::script      ? xref.scripts.number_of(e.fold)
                                : e.type == entry_type::procedure ? xref.procs.number_of(e.fold)
                                : e.type == entry_type::unresolved_script
                                    ? xref.unresolved_scripts.number_of(e.fold)
                                    : xref.unresolved_procs.number_of(e.fold));
    };
    const auto& wanted = xref.graph_wanted;
    // Calls each(v), v the vertices of each reference from first to last - 1, in order.
    const auto vertices_in = [&](std::size_t first, std::size_t last, const auto& each) {
        // References come script after script, procedure after procedure: the holders are
        // looked up again only where they change.
        std::uint32_t script = NO_NAME;
        std::uint32_t proc = NO_NAME;
        std::uint32_t script_v = NO_VERTEX;
        std::uint32_t proc_v = NO_VERTEX;
        for (std::size_t i = first; i < last; ++i) {
            const reference& ref = xref.references[i];
            if (i == first || ref.from.script != script) {
                script = ref.from.script;
                script_v = script_vertex(script);
            }
            if (i == first || ref.from.proc != proc) {
                proc = ref.from.proc;
                proc_v = proc_vertex(proc);
            }
            each(reference_vertices{target_vertex(ref), script_v, proc_v});
        }
    };
    // The vertices of each reference, looked up on every thread: there are millions. Only
    // lists of more than one kind keep them; the statements alone look them up as they go.
    std::vector<reference_vertices> vertices;
    if (wanted.stated_by || wanted.made) {
        vertices.resize(xref.references.size());
        parallel_for(pool, vertices.size(), grain_for(pool, vertices.size()),
                     [&](std::size_t first, std::size_t last) {
                         std::size_t i = first;
                         vertices_in(first, last,
                                     [&](const reference_vertices& v) { vertices[i++] = v; });
                     });
    }
    // The statement pairs, holder and target, of the references from first to last - 1.
    const auto statements_in = [&](bool turned, std::size_t first, std::size_t last,
                                   const auto& pair) {
        const auto statement = [&](const reference_vertices& v) {
            const std::uint32_t from = v.proc != NO_VERTEX ? v.proc : v.script;
            if (v.to == NO_VERTEX || from == NO_VERTEX)
                return;
            if (turned)
                pair(v.to, from);
            else
                pair(from, v.to);
        };
        if (vertices.empty()) {
            vertices_in(first, last, statement);
            return;
        }
        for (std::size_t i = first; i < last; ++i)
            statement(vertices[i]);
    };
    const auto none = [](const auto&) {};
    // The statements, holder to target (turned: target to holder), when the run reads them.
    const auto statement_lists = [&](bool read, bool turned) {
        if (!read)
            return make_lists(g.size, none);
        return make_lists_on_threads(
            g.size, xref.references.size(),
            [&](std::size_t first, std::size_t last, const auto& pair) {
                statements_in(turned, first, last, pair);
            },
            pool);
    };
    g.statements = statement_lists(wanted.statements, false);
    g.stated_by = statement_lists(wanted.stated_by, true);

    const std::uint32_t user = find_fold(names, USER);
    const auto each_made = [&](const auto& pair) {
        if (user != NO_FOLD) {
            std::uint32_t v = g.scripts;
            for (const auto& [key, script] : xref.scripts) {
                if (name_set_holds(names, script.called_by, user))
                    pair(USER_VERTEX, v);
                ++v;
            }
        }
        for (const reference_vertices& v : vertices) {
            if (v.to == NO_VERTEX)
                continue;
            if (v.script != NO_VERTEX)
                pair(v.script, v.to);
            if (v.proc != NO_VERTEX)
                pair(v.proc, v.to);
        }
    };
    if (wanted.made)
        g.made = make_lists(g.size, each_made);
    else
        g.made = make_lists(g.size, none);
    g.made_by = reversed(g.made, g.size);
    xref.graph = std::move(g);
    add_other_names(xref);
}

void remake_statements(cross_reference& xref, const std::vector<entry_id>& holders,
                       worker_pool* pool) {
    const entry_graph& old = xref.graph;
    const auto& wanted = xref.graph_wanted;
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    // Only the procedures defined nowhere may come or go.
    if (wanted.stated_by || wanted.made || !wanted.statements || old.entries.size() != old.size ||
        old.statements.start.size() != std::size_t{old.size} + 1 ||
        old.procs != old.scripts + count(xref.scripts.size()) ||
        old.unresolved_scripts != old.procs + count(xref.procs.size()) ||
        old.unresolved_procs != old.unresolved_scripts + count(xref.unresolved_scripts.size())) {
        make_entry_graph(xref, pool);
        return;
    }
    const name_table& names = xref.names;
    entry_graph g;
    g.procs = old.procs;
    g.unresolved_scripts = old.unresolved_scripts;
    g.unresolved_procs = old.unresolved_procs;
    g.size = g.unresolved_procs + count(xref.unresolved_procs.size());
    g.entries.reserve(g.size);
    g.entries.assign(old.entries.begin(), old.entries.begin() + old.unresolved_procs);
    add_vertices(g, names, xref.unresolved_procs, entry_type::unresolved_procedure);
    // Where each old vertex is now: a procedure defined nowhere may have moved, or gone.
    std::vector<std::uint32_t> moved(old.size);
    for (std::uint32_t v = 0; v < old.size; ++v)
        moved[v] = v < old.unresolved_procs
                       ? v
                       : vertex_of_number(g, entry_type::unresolved_procedure,
                                          xref.unresolved_procs.number_of(old.entries[v].fold));
    // The holders whose lists are made anew, by vertex, and by fold for the look along the
    // references.
    std::vector<std::uint32_t> remade(g.size, NO_VERTEX); // vertex -> its place in lists
    std::vector<std::vector<std::uint32_t>> lists;
    std::vector<bool> script_folds(names.size(), false), proc_folds(names.size(), false);
    for (const entry_id& h : holders) {
        const std::uint32_t number = h.type == entry_type::script ? xref.scripts.number_of(h.fold)
                                                                  : xref.procs.number_of(h.fold);
        const std::uint32_t v = vertex_of_number(g, h.type, number);
        if (v == NO_VERTEX || remade[v] != NO_VERTEX || h.fold >= names.size())
            continue;
        remade[v] = count(lists.size());
        lists.emplace_back();
        (h.type == entry_type::script ? script_folds : proc_folds)[h.fold] = true;
    }
    std::unordered_set<std::uint64_t> seen; // list << 32 | target: each target once per list
    for (const reference& ref : xref.references) {
        std::uint32_t from = NO_VERTEX;
        if (ref.from.proc != NO_NAME) {
            const std::uint32_t fold = names.fold(ref.from.proc);
            if (!proc_folds[fold])
                continue;
            from = vertex_of_number(g, entry_type::procedure, xref.procs.number_of(fold));
        } else {
            const std::uint32_t fold = names.fold(ref.from.script);
            if (!script_folds[fold])
                continue;
            from = vertex_of_number(g, entry_type::script, xref.scripts.number_of(fold));
        }
        const entry_id e = target_of(xref, ref);
        if (from == NO_VERTEX || remade[from] == NO_VERTEX || e.type == entry_type::none)
            continue;
        const std::uint32_t to = vertex_of_number(
            g, e.type,
            e.type == entry_type::script              ? xref.scripts.number_of(e.fold)
            : e.type == entry_type::procedure         ? xref.procs.number_of(e.fold)
            : e.type == entry_type::unresolved_script ? xref.unresolved_scripts.number_of(e.fold)
                                                      : xref.unresolved_procs.number_of(e.fold));
        if (to == NO_VERTEX || !seen.insert(std::uint64_t{remade[from]} << 32 | to).second)
            continue;
        lists[remade[from]].push_back(to);
    }
    // Each list where its holder stands now: made anew, or kept with its vertices moved.
    std::vector<std::uint32_t> old_of(g.size, NO_VERTEX);
    for (std::uint32_t v = 0; v < old.size; ++v) {
        if (moved[v] != NO_VERTEX)
            old_of[moved[v]] = v;
    }
    vertex_lists& statements = g.statements;
    statements.start.assign(std::size_t{g.size} + 1, 0);
    statements.to.reserve(old.statements.to.size() + 16);
    for (std::uint32_t v = 0; v < g.size; ++v) {
        statements.start[v] = count(statements.to.size());
        if (remade[v] != NO_VERTEX) {
            statements.to.insert(statements.to.end(), lists[remade[v]].begin(),
                                 lists[remade[v]].end());
        } else if (old_of[v] != NO_VERTEX) {
            for (const std::uint32_t to : listed(old.statements, old_of[v])) {
                if (moved[to] != NO_VERTEX)
                    statements.to.push_back(moved[to]);
            }
        }
    }
    statements.start[g.size] = count(statements.to.size());
    statements.to.shrink_to_fit();
    g.stated_by = make_lists(g.size, [](const auto&) {});
    g.made = make_lists(g.size, [](const auto&) {});
    g.made_by = reversed(g.made, g.size);
    g.other_names = old.other_names;
    xref.graph = std::move(g);
    (void)pool;
}

// ---- names ------------------------------------------------------------------------------

namespace {

// The entries of every registry whose name has the fold of form.
void add_entries_named(const cross_reference& xref, std::string_view form,
                       std::vector<entry_id>& found) {
    const std::uint32_t fold = find_fold(xref.names, form);
    if (fold == NO_FOLD)
        return;
    if (xref.scripts.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::script, fold});
    if (xref.procs.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::procedure, fold});
    if (xref.unresolved_scripts.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::unresolved_script, fold});
    if (xref.unresolved_procs.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::unresolved_procedure, fold});
}

// A name as a script's file may be written: as DOS reads a path, without ".sc".
std::string script_form(std::string_view name) {
    std::string form = dos_path_form(name);
    if (form.size() > 3 && name_compare(std::string_view(form).substr(form.size() - 3), ".sc") == 0)
        form.resize(form.size() - 3);
    return form;
}

// The entries that other_names finds under the form, lowercased.
std::vector<entry_id> other_named(const cross_reference& xref, const std::string& form) {
    const auto& names = xref.graph.other_names;
    auto it = std::lower_bound(names.begin(), names.end(), form,
                               [](const auto& n, const std::string& f) { return n.first < f; });
    std::vector<entry_id> found;
    for (; it != names.end() && it->first == form; ++it) {
        if (std::none_of(found.begin(), found.end(), [&](const entry_id& e) {
                return e.type == it->second.type && e.fold == it->second.fold;
            }))
            found.push_back(it->second);
    }
    return found;
}

} // namespace

name_match match_name(const cross_reference& xref, std::string_view name) {
    name_match match;
    std::vector<entry_id>& found = match.found;
    if (name.empty())
        return match;
    add_entries_named(xref, name, found);
    if (!found.empty())
        return match;
    std::string form(name);
    form += "()";
    add_entries_named(xref, form, found);
    if (!found.empty())
        return match;
    // The name as a PROC would define it: a long name finds the procedure it was cut to.
    form.assign(bare_name(name).substr(0, proc_name_length(xref.naming)));
    form += "()";
    add_entries_named(xref, form, found);
    if (!found.empty())
        return match;
    found = other_named(xref, lowered(form));
    if (!found.empty())
        return match;
    // A script's file, as the answers and the views write it.
    const std::string script = script_form(name);
    if (script.empty())
        return match;
    add_entries_named(xref, script, found);
    if (!found.empty())
        return match;
    for (std::uint32_t i = 0; i < xref.unused_scripts.size(); ++i) {
        if (name_compare(xref.unused_scripts[i], script) == 0)
            found.push_back({entry_type::unused_script, i});
    }
    if (!found.empty())
        return match;
    found = other_named(xref, lowered(script));
    if (found.size() > 1)
        match.candidates = std::move(found);
    return match;
}

std::vector<entry_id> find_entries(const cross_reference& xref, std::string_view name) {
    return match_name(xref, name).found;
}

std::string_view entry_name(const cross_reference& xref, const entry_id& entry) {
    switch (entry.type) {
    case entry_type::script:
        if (const script_entry* s = xref.scripts.lookup_fold(entry.fold))
            return s->name;
        break;
    case entry_type::procedure:
        if (const proc_entry* p = xref.procs.lookup_fold(entry.fold))
            return p->name;
        break;
    case entry_type::unresolved_script:
        if (const unresolved_entry* u = xref.unresolved_scripts.lookup_fold(entry.fold))
            return u->name;
        break;
    case entry_type::unresolved_procedure:
        if (const unresolved_entry* u = xref.unresolved_procs.lookup_fold(entry.fold))
            return u->name;
        break;
    case entry_type::unused_script:
        if (entry.fold < xref.unused_scripts.size())
            return xref.unused_scripts[entry.fold];
        return {};
    case entry_type::user:
    case entry_type::command_line:
        return entry_type_name(entry.type);
    case entry_type::none:
        return {};
    }
    return xref.names.text(entry.fold);
}

// Only the first bytes count: names may be thousands of characters long, and what is near a
// mistyped name shows in its first characters.
static constexpr std::size_t COMPARED_LENGTH = 64;

// Levenshtein distance without regard to case, over the first COMPARED_LENGTH bytes.
static std::size_t edit_distance(std::string_view a, std::string_view b,
                                 std::vector<std::size_t>& row) {
    a = a.substr(0, COMPARED_LENGTH);
    b = b.substr(0, COMPARED_LENGTH);
    row.resize(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = lower_ascii(a[i - 1]) == lower_ascii(b[j - 1]);
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> closest_names(const cross_reference& xref, std::string_view name,
                                       std::size_t count) {
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    std::vector<std::size_t> row;
    const std::string_view wanted = bare_name(name);
    const std::string wanted_script = script_form(name);
    // An entry scores by the nearest of the names it is found by.
    const auto score = [&](std::string_view shown, std::string_view other) {
        std::size_t d = edit_distance(wanted, bare_name(shown), row);
        d = std::min(d, edit_distance(wanted_script, shown, row));
        if (!other.empty())
            d = std::min({d, edit_distance(wanted, bare_name(other), row),
                          edit_distance(wanted_script, other, row)});
        scored.emplace_back(d, shown);
    };
    const auto score_all = [&](const auto& registry) {
        for (const auto& [key, entry] : registry)
            score(entry.name, {});
    };
    score_all(xref.scripts);
    score_all(xref.procs);
    score_all(xref.unresolved_scripts);
    score_all(xref.unresolved_procs);
    for (const std::string& unused : xref.unused_scripts)
        score(unused, {});
    for (const auto& [other, entry] : xref.graph.other_names)
        score(entry_name(xref, entry), other);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return name_compare(a.second, b.second) < 0;
    });
    std::vector<std::string> names;
    for (const auto& entry : scored) {
        const std::string_view text = entry.second;
        if (names.size() == count)
            break;
        // A script and a procedure may share a name, and an entry has many: each is said once.
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return name_compare(n, text) == 0; }))
            names.emplace_back(text);
    }
    return names;
}
