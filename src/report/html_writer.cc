// The html view: one self-contained page of the model, entries linked, with a filter box.
#include "report/html_writer.h"

#include "report/blocks.h"
#include "report/page_anchor.h"
#include "report/page_text.h"
#include "report/sha256.h"
#include "report/text_encoding.h"
#include "xref/link_pass.h"
#include "xref/query.h"
#include "xref/reference_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// page.css and page.js, without the zero byte that ends each array.
constexpr std::string_view STYLE_TEXT{PAGE_STYLE, sizeof PAGE_STYLE - 1};
// put_head hashes this same view and write_html writes it out, so the hash in the policy covers
// exactly the bytes in the page. Were the ending zero byte counted, the hash would be of another
// text than the element holds, and the browser would refuse to run it.
constexpr std::string_view SCRIPT_TEXT{PAGE_SCRIPT, sizeof PAGE_SCRIPT - 1};

// A plain search, constexpr so that the static_assert below can run it while compiling. A part
// longer than the text fails the loop condition at once and gives false.
constexpr bool holds(std::string_view text, std::string_view part) {
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (text.substr(i, part.size()) == part)
            return true;
    }
    return false;
}

// Written inline, neither may end its element early or open a comment the parser would keep
// reading through.
static_assert(!holds(STYLE_TEXT, "</") && !holds(SCRIPT_TEXT, "</") && !holds(SCRIPT_TEXT, "<!--"),
              "page.css and page.js must not hold \"</\" or \"<!--\"");

// The policy names the inline script and style by the base64 of their SHA-256.
void put_hash_source(output& out, std::string_view text) {
    // The single quotes belong to the syntax of a policy's hash source; without them the browser
    // would read the value as a host name.
    out.put("'sha256-");
    out.put(sha256_base64(text));
    out.put("'");
}

struct target {
    entry_type kind = entry_type::none;
    std::uint32_t number = 0;
};

// By caller fold, the numbers of the references or problems it made, in reading order.
using by_caller = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// What every block of the page reads: made once, before the first block.
struct page_parts {
    reference_index index;
    focus_filter focus;
    by_caller unresolved_made = {}; // references that found no script or procedure
    by_caller problems_made = {};
    // The id of each entry, by kind and entry number, and of each unused script.
    std::array<std::vector<std::string>, 5> ids = {};
    std::vector<std::string> unused_ids = {};
};

// The page, or one block of it, as it is written.
struct page {
    const cross_reference& xref;
    output& out;
    const reference_index& index;
    const focus_filter& focus;
    const by_caller& unresolved_made;
    const by_caller& problems_made;
    int in_group; // entries written in the open group; 0 when none is open
    const std::array<std::vector<std::string>, 5>& ids;
    const std::vector<std::string>& unused_ids;
    const source_links* links; // in a site: where each line lies in the source pages
};

// By caller fold, in reading order, the numbers of the count references or problems that
// keeps holds (at(i) says where each was made).
template <typename Keeps, typename At>
by_caller list_by_caller(worker_pool* pool, const name_table& names, std::size_t count, Keeps keeps,
                         At at) {
    key_groups<std::pair<std::uint32_t, std::uint32_t>> groups =
        group_by_key<std::pair<std::uint32_t, std::uint32_t>>(
            pool, count, names.size(), [&](std::size_t i, const auto& emit) {
                if (!keeps(i))
                    return;
                const place& from = at(i);
                const auto n = static_cast<std::uint32_t>(i);
                emit(names.fold(from.script), std::pair{names.fold(from.script), n});
                if (from.proc != NO_NAME)
                    emit(names.fold(from.proc), std::pair{names.fold(from.proc), n});
            });
    return std::move(groups.items);
}

// Finds a caller's run by binary search, so the list must be sorted already. The result points
// into the list and holds as long as the list is left unchanged; it is empty for a name that is
// not in the table or that made nothing.
std::span<const std::pair<std::uint32_t, std::uint32_t>>
made_by(const page& p, const by_caller& list, std::string_view caller) {
    const std::uint32_t fold = find_fold(p.xref.names, caller);
    if (fold == NO_FOLD)
        return {};
    // The comparison looks at the fold alone, so the 0 beside it is a filler and the range takes
    // in every number under that fold.
    const auto range =
        std::equal_range(list.begin(), list.end(), std::make_pair(fold, 0u),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return {range.first, range.second};
}

// The entry of a name as the link pass resolved it; none for a pseudo-caller, and for an entry
// the focus leaves off the page.
target target_of(const page& p, name_target resolved, std::uint32_t fold) {
    switch (resolved) {
    case name_target::script:
    case name_target::procedure:
    case name_target::unresolved_script:
    case name_target::unresolved_procedure:
        break;
    case name_target::none:
    case name_target::user:
    case name_target::command_line:
    case name_target::unused_script:
        return {};
    }
    const std::uint32_t number = target_number(p.xref, resolved, fold);
    if (number == NO_NAME || !focus_keeps(p.focus, resolved, number))
        return {};
    return {resolved, number};
}

bool is_unresolved(entry_type kind) {
    return kind == entry_type::unresolved_script || kind == entry_type::unresolved_procedure;
}

// For a target that is a real entry: the list of ids for none stays empty, so put_name tests for
// that kind before it comes here.
void put_id(page& p, target t) { p.out.put(p.ids[static_cast<std::size_t>(t.kind)][t.number]); }

// Every entry's id, made once: the same names give the same ids in every run.
void name_every_entry(page_parts& p, const cross_reference& xref) {
    entry_ids made = name_entries(xref);
    p.ids[static_cast<std::size_t>(entry_type::script)] = std::move(made.scripts);
    p.ids[static_cast<std::size_t>(entry_type::procedure)] = std::move(made.procs);
    p.ids[static_cast<std::size_t>(entry_type::unresolved_script)] =
        std::move(made.unresolved_scripts);
    p.ids[static_cast<std::size_t>(entry_type::unresolved_procedure)] =
        std::move(made.unresolved_procs);
    p.unused_ids = std::move(made.unused);
}

// A name as a link to its entry; one without an entry, such as *USER*, as plain text.
void put_name(page& p, target t, std::string_view name) {
    if (t.kind == entry_type::none) {
        p.out.put("<span>");
        put_html_text(p.out, name);
        p.out.put("</span>");
        return;
    }
    p.out.put(is_unresolved(t.kind) ? "<a class=x href=#" : "<a href=#");
    put_id(p, t);
    p.out.put('>');
    put_html_text(p.out, name);
    p.out.put("</a>");
}

// Takes the id of a name in the name table, not an entry number. The link is found through the
// fold, the text is the spelling of that id, so a link reading "main" can lead to an entry headed
// "MAIN".
void put_named(page& p, std::uint32_t id) {
    put_name(p, target_of(p, caller_target(p.xref, id), p.xref.names.fold(id)),
             p.xref.names.text(id));
}

// A line of a script: in a site, a link to it in the script's page.
void put_line(page& p, std::uint32_t script, int line, std::uint32_t source_line) {
    const std::string* to = nullptr;
    if (p.links != nullptr && source_line != 0) {
        const std::uint32_t number = p.xref.scripts.number_of(p.xref.names.fold(script));
        if (number < p.links->script_pages.size() && !p.links->script_pages[number].empty())
            to = &p.links->script_pages[number];
    }
    if (to == nullptr) {
        p.out.put_number(line);
        return;
    }
    p.out.put("<a href=");
    p.out.put(*to);
    p.out.put("#L");
    p.out.put_number(source_line);
    p.out.put('>');
    p.out.put_number(line);
    p.out.put("</a>");
}

std::uint32_t source_line_of(const std::vector<std::uint32_t>* lines, std::size_t number) {
    return lines != nullptr && number < lines->size() ? (*lines)[number] : 0;
}

// A list shows its first LIST_BOUND items: a run may hold a million problems, and a page of
// them all no browser would load. What is left out is counted, with where the list is whole.
constexpr std::size_t LIST_BOUND = 10000;
// The caller names the views that hold the list in full, as this differs by list: names called and
// unused scripts here, lines and unresolved names in the next, problems in the last.
constexpr std::string_view WHOLE_IN_REPORT = "the text report and the JSON view";
constexpr std::string_view WHOLE_IN_JSON = "the JSON view";
constexpr std::string_view WHOLE_IN_LOG = "Kobril.err and the JSON view";

// Writes nothing when nothing was left out, so that callers can end their list with it without
// asking first.
void put_more(page& p, std::size_t rest, std::string_view what, std::string_view whole_in) {
    if (rest == 0)
        return;
    p.out.put(" <em>and ");
    p.out.put_number(static_cast<long long>(rest));
    p.out.put(" more ");
    p.out.put(what);
    p.out.put(", in ");
    p.out.put(whole_in);
    p.out.put("</em>");
}

// The kind and line of each reference, as "play 3,9; readlib 12"; repeats on a line once. A
// procedure call, the most frequent reference by far, shows its lines alone. In a site, the
// lines of a "called by" list link into the source (a "calls" list holds the same places).
template <typename Numbers> void put_places(page& p, const Numbers& numbers, bool link = false) {
    bool first = true;
    reference_kind kind{};
    int line = 0;
    std::size_t shown = 0;
    std::size_t rest = 0;
    for (const auto& [key, number] : numbers) {
        const reference& ref = p.xref.references[number];
        if (!first && ref.kind == kind && ref.from.line == line)
            continue;
        if (shown == LIST_BOUND) {
            ++rest;
            kind = ref.kind;
            line = ref.from.line;
            continue;
        }
        ++shown;
        p.out.put(first ? " " : ref.kind == kind ? "," : "; ");
        if ((first || ref.kind != kind) && ref.kind != reference_kind::proc_call) {
            p.out.put(reference_kind_name(ref.kind));
            p.out.put(' ');
        }
        if (link)
            put_line(p, ref.from.script, ref.from.line,
                     source_line_of(p.links ? &p.links->reference_lines : nullptr, number));
        else
            p.out.put_number(ref.from.line);
        first = false;
        kind = ref.kind;
        line = ref.from.line;
    }
    put_more(p, rest, "lines", WHOLE_IN_JSON);
}

// The names of a list, each with where entry_name reads it or is read by it.
void put_name_list(page& p, const name_set& set, std::string_view entry_name, bool callers) {
    const name_table& names = p.xref.names;
    std::size_t shown = 0;
    std::size_t rest = 0;
    const std::uint32_t entry_fold = find_fold(names, entry_name);
    // The entry's references are in the order of the names it made them to.
    reference_walk made = walk_references_of(p.index, entry_fold);
    name_set_walk(names, set, [&](const name_node& node) {
        if (is_blank(names, node) || !focus_keeps_node(p.focus, node))
            return;
        if (shown == LIST_BOUND) {
            ++rest;
            return;
        }
        if (shown++ > 0)
            p.out.put(' ');
        const std::string_view name = names.text(node.id);
        const std::uint32_t fold = names.fold(node.id);
        put_name(p, target_of(p, node.target, fold), name);
        put_places(p,
                   callers ? references_between(p.index, fold, entry_fold)
                           : next_references(made, fold),
                   callers);
    });
    if (shown == 0)
        p.out.put("<em>none</em>");
    put_more(p, rest, "names", WHOLE_IN_REPORT);
}

// The references of an entry that found nothing, grouped by what they name.
void put_unresolved_made(page& p, std::string_view caller) {
    const auto made = made_by(p, p.unresolved_made, caller);
    if (made.empty())
        return;
    // A copy, because it is put in order of the names referred to, while the list itself must stay
    // sorted by caller for later searches.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refs(made.begin(), made.end());
    const name_table& names = p.xref.names;
    const auto target_of_ref = [&](const auto& r) { return p.xref.references[r.second].target; };
    // Brings references to one name together for the loop below. Being stable, it leaves them in
    // reading order inside a name, which put_places needs to join lines and drop repeats.
    std::stable_sort(refs.begin(), refs.end(), [&](const auto& a, const auto& b) {
        return name_compare(names.text(target_of_ref(a)), names.text(target_of_ref(b))) < 0;
    });
    p.out.put("<dt>unresolved<dd class=x>");
    std::size_t shown = 0;
    std::size_t rest = 0;
    for (auto it = refs.begin(); it != refs.end();) {
        const std::uint32_t fold = names.fold(target_of_ref(*it));
        // The end of the run that shares this fold, so spellings that differ only in what folding
        // removes form one item. The item shows the spelling of its first reference.
        auto end = std::find_if(
            it, refs.end(), [&](const auto& r) { return names.fold(target_of_ref(r)) != fold; });
        if (shown == LIST_BOUND) {
            ++rest;
            it = end;
            continue;
        }
        ++shown;
        if (it != refs.begin())
            p.out.put(' ');
        const std::uint32_t id = target_of_ref(*it);
        const bool call = p.xref.references[it->second].kind == reference_kind::proc_call;
        // A call that found nothing has its entry among the unresolved procedures, any other
        // reference among the unresolved scripts. When the focus drops that entry the name is
        // still written, as plain text without a link.
        const target t = target_of(
            p, call ? name_target::unresolved_procedure : name_target::unresolved_script, fold);
        put_name(p, t, names.text(id));
        put_places(p, std::span(it, end));
        it = end;
    }
    put_more(p, rest, "names", WHOLE_IN_JSON);
}

// Gives "autolib statement" for autolib and, for other statements, wording such as "play
// expression".
void put_problem_text(page& p, const problem& pr) {
    p.out.put(statement_name(pr.statement));
    p.out.put(pr.statement == statement_kind::autolib ? " statement" : " expression");
}

void put_problems_made(page& p, std::string_view caller) {
    const auto made = made_by(p, p.problems_made, caller);
    if (made.empty())
        return;
    p.out.put("<dt>problems<dd class=x>");
    const std::size_t shown = std::min(made.size(), LIST_BOUND);
    for (std::size_t i = 0; i < shown; ++i) {
        const problem& pr = p.xref.problems[made[i].second];
        if (i > 0)
            p.out.put("; ");
        put_problem_text(p, pr);
        p.out.put(" line ");
        put_line(p, pr.at.script, pr.at.line,
                 source_line_of(p.links ? &p.links->problem_lines : nullptr, made[i].second));
    }
    put_more(p, made.size() - shown, "problems", WHOLE_IN_LOG);
}

// The browser skips an off-screen group whole, so what a frame costs follows the number of
// groups, not of entries.
constexpr int GROUP_SIZE = 100;

// Also called at the end of a section, where the last group is mostly not full. It does nothing
// when no group is open, as in a section without entries.
void close_group(page& p) {
    if (p.in_group > 0)
        p.out.put("</div>\n");
    p.in_group = 0;
}

// Opens the div of the entry, which the caller closes after the entry's lists. An unresolved entry
// has class x whatever dead says; class d marks a dead one.
void open_entry(page& p, target t, std::string_view name, bool dead = false) {
    // A full group is closed when the next entry arrives, not when its last one is written, so no
    // empty group follows. 251 entries give groups of 100, 100 and 51.
    if (p.in_group == GROUP_SIZE)
        close_group(p);
    if (p.in_group++ == 0)
        p.out.put("<div class=g>\n");
    const bool unresolved = is_unresolved(t.kind);
    p.out.put(unresolved ? "<div class=x id=" : dead ? "<div class=d id=" : "<div id=");
    put_id(p, t);
    p.out.put(unresolved ? "><h3 class=x>" : "><h3>");
    put_html_text(p.out, name);
    p.out.put("</h3>");
}

// The open group's entries once k entries of a section are written.
int group_fill(std::size_t k) { return k == 0 ? 0 : static_cast<int>((k - 1) % GROUP_SIZE) + 1; }

// The names of the entries' lists a block of a section holds: an entry named in thousands of
// lists may write hundreds of kilobytes and fills a block alone, since the blocks being made
// at once are all in memory.
constexpr std::size_t BLOCK_NAMES = 1024;

// The entries of reg in blocks on the pool's threads, kept_before entries of the section
// written ahead of them; put(block, entry, number) writes one, if the focus keeps it. Returns
// the entries of the section written once reg's are.
template <typename Entry, typename Put>
std::size_t put_entries(page& p, const registry<Entry>& reg, name_target kind,
                        std::size_t kept_before, worker_pool* pool, Put put) {
    const std::size_t count = reg.ordered.size();
    // The section's entries written before each of reg's: its group is known from it.
    std::vector<std::size_t> ranks;
    if (!p.focus.all) {
        ranks.reserve(count + 1);
        std::size_t kept = kept_before;
        for (std::size_t i = 0; i < count; ++i) {
            ranks.push_back(kept);
            kept += focus_keeps(p.focus, kind, static_cast<std::uint32_t>(i)) ? 1 : 0;
        }
        ranks.push_back(kept);
    }
    const auto rank = [&](std::size_t i) { return ranks.empty() ? kept_before + i : ranks[i]; };
    // An entry weighs the names its lists show.
    const auto weight_of = [&](std::size_t i) {
        const Entry& entry = *reg.ordered[i];
        std::size_t names = std::min(entry.called_by.nodes.size(), LIST_BOUND);
        if constexpr (requires { entry.calls; })
            names += std::min(entry.calls.nodes.size(), LIST_BOUND);
        return names;
    };
    put_in_weighed_blocks(pool, p.out, count, BLOCK_NAMES, weight_of,
                          [&](std::size_t begin, std::size_t end, output& into) {
                              page block{p.xref,
                                         into,
                                         p.index,
                                         p.focus,
                                         p.unresolved_made,
                                         p.problems_made,
                                         group_fill(rank(begin)),
                                         p.ids,
                                         p.unused_ids,
                                         p.links};
                              for (std::size_t i = begin; i < end; ++i)
                                  put(block, *reg.ordered[i], static_cast<std::uint32_t>(i));
                          });
    p.in_group = group_fill(rank(count));
    return rank(count);
}

void put_script(page& p, const script_entry& entry, std::uint32_t number) {
    if (!focus_keeps(p.focus, name_target::script, number))
        return;
    open_entry(p, {entry_type::script, number}, entry.name, entry.dead);
    p.out.put("<p>");
    if (entry.file.empty()) {
        p.out.put("not read");
    } else {
        const bool linked = p.links != nullptr && number < p.links->script_pages.size() &&
                            !p.links->script_pages[number].empty();
        if (linked) {
            p.out.put("<a href=");
            p.out.put(p.links->script_pages[number]);
            p.out.put('>');
        }
        put_html_text(p.out, entry.file);
        if (linked)
            p.out.put("</a>");
        if (entry.read_failed) {
            p.out.put(" · read failed");
        } else {
            p.out.put(" · ");
            p.out.put_number(entry.lines);
            p.out.put(entry.lines == 1 ? " line" : " lines");
        }
    }
    p.out.put("<dl><dt>called by<dd>");
    put_name_list(p, entry.called_by, entry.name, true);
    p.out.put("<dt>calls<dd>");
    put_name_list(p, entry.calls, entry.name, false);
    put_unresolved_made(p, entry.name);
    put_problems_made(p, entry.name);
    p.out.put("</dl></div>\n");
}

void put_definitions(page& p, const proc_entry& entry, std::uint32_t number) {
    const std::vector<std::uint32_t>* lines =
        p.links != nullptr && number < p.links->definition_lines.size()
            ? &p.links->definition_lines[number]
            : nullptr;
    p.out.put("<p>");
    if (entry.definitions.empty()) {
        p.out.put("defined in ");
        put_name(p, target_of(p, name_target::script, find_fold(p.xref.names, entry.found_in)),
                 entry.found_in);
    }
    for (std::size_t i = 0; i < entry.definitions.size(); ++i) {
        const definition_site& site = entry.definitions[i];
        p.out.put(i == 0 ? "defined in " : i == 1 ? "; redefined in " : ", ");
        put_named(p, site.script);
        p.out.put(" line ");
        put_line(p, site.script, site.line, source_line_of(lines, i));
    }
}

void put_proc(page& p, const proc_entry& entry, std::uint32_t number) {
    if (!focus_keeps(p.focus, name_target::procedure, number))
        return;
    open_entry(p, {entry_type::procedure, number}, entry.name, entry.dead);
    put_definitions(p, entry, number);
    p.out.put("<dl><dt>called by<dd>");
    put_name_list(p, entry.called_by, entry.name, true);
    p.out.put("<dt>calls<dd>");
    put_name_list(p, entry.calls, entry.name, false);
    put_unresolved_made(p, entry.name);
    put_problems_made(p, entry.name);
    p.out.put("</dl></div>\n");
}

void put_unresolved(page& p, const unresolved_entry& entry, target t) {
    if (!focus_keeps(p.focus,
                     t.kind == entry_type::unresolved_script ? name_target::unresolved_script
                                                             : name_target::unresolved_procedure,
                     t.number))
        return;
    open_entry(p, t, entry.name);
    p.out.put(t.kind == entry_type::unresolved_script ? "<p>no script file" : "<p>defined nowhere");
    p.out.put("<dl><dt>called by<dd>");
    put_name_list(p, entry.called_by, entry.name, true);
    p.out.put("</dl></div>\n");
}

// Opens a section that the caller must close. The id is written without quotes and must be the one
// put_summary links to, or the count at the top leads nowhere.
void put_section_head(page& p, std::string_view id, std::string_view title, std::size_t count) {
    p.out.put("<section id=");
    p.out.put(id);
    p.out.put("><h2>");
    p.out.put(title);
    p.out.put(" <small>");
    p.out.put_number(static_cast<long long>(count));
    p.out.put("</small></h2>\n");
}

void put_count(page& p, std::string_view href, std::size_t count, std::string_view what) {
    p.out.put("<li><a href=#");
    p.out.put(href);
    p.out.put("><b>");
    p.out.put_number(static_cast<long long>(count));
    p.out.put("</b> ");
    p.out.put(what);
    p.out.put("</a>");
}

void put_head(page& p) {
    // The policy stands ahead of the style element because one given in a meta element governs
    // what comes after it. It refuses whatever is not named, and the inline style and script pass
    // by their hashes.
    p.out.put("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>\n"
              "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; "
              "script-src ");
    put_hash_source(p.out, SCRIPT_TEXT);
    p.out.put("; style-src ");
    put_hash_source(p.out, STYLE_TEXT);
    // These two are named one by one because default-src does not cover them.
    p.out.put("; base-uri 'none'; form-action 'none'\">\n"
              "<meta name=viewport content=\"width=device-width,initial-scale=1\">\n"
              "<title>Module cross reference: ");
    put_html_text(p.out, p.xref.first_script);
    p.out.put("</title>\n<style>");
    p.out.put(STYLE_TEXT);
    p.out.put("</style></head>\n<body>\n");
}

// How many entries each section shows: all of them, or those the focus keeps.
struct section_counts {
    // shown_counts fills these by position, so the order matters. unresolved is scripts and
    // procedures together, as they share a section.
    std::size_t scripts, procs, unresolved, unused, problems;
};

section_counts shown_counts(const page& p) {
    const cross_reference& xref = p.xref;
    const focus_filter& f = p.focus;
    std::size_t problems = 0;
    for (const problem& pr : xref.problems)
        problems += focus_keeps_place(f, pr.at) ? 1 : 0;
    // An unused script is no vertex of the call graph and lies within no distance of a focus, so a
    // page with a focus shows none.
    return {focus_count(f, name_target::script, xref.scripts.size()),
            focus_count(f, name_target::procedure, xref.procs.size()),
            focus_count(f, name_target::unresolved_script, xref.unresolved_scripts.size()) +
                focus_count(f, name_target::unresolved_procedure, xref.unresolved_procs.size()),
            f.all ? xref.unused_scripts.size() : 0, problems};
}

void put_summary(page& p, const section_counts& shown) {
    const cross_reference& xref = p.xref;
    p.out.put("<header><h1>Module cross reference</h1>\n<ul class=s>");
    put_count(p, "scripts", shown.scripts, "scripts");
    put_count(p, "procedures", shown.procs, "procedures");
    put_count(p, "unresolved", shown.unresolved, "unresolved references");
    put_count(p, "unused", shown.unused, "unused scripts");
    put_count(p, "problems", shown.problems, "problems");
    p.out.put("<li>first script: ");
    const target first =
        target_of(p, name_target::script, find_fold(xref.names, xref.first_script));
    put_name(p, first, xref.first_script);
    // Every other script the run starts at: those of the additional scripts file, and with
    // --all every file; a few are named, the count says the rest.
    const std::vector<entry_id> starts = entry_points(xref);
    if (starts.size() > 1 && p.focus.all) {
        p.out.put("<li>entry points: ");
        constexpr std::size_t NAMED_STARTS = 12;
        for (std::size_t i = 0; i < starts.size() && i < NAMED_STARTS; ++i) {
            if (i > 0)
                p.out.put(", ");
            put_name(p, target_of(p, name_target::script, starts[i].fold),
                     entry_name(xref, starts[i]));
        }
        if (starts.size() > NAMED_STARTS) {
            p.out.put(" and ");
            p.out.put_number(static_cast<long long>(starts.size() - NAMED_STARTS));
            p.out.put(" more");
        }
    }
    if (!p.focus.all) {
        p.out.put("<li>only what lies within ");
        p.out.put_number(p.focus.options.depth);
        p.out.put(p.focus.options.depth == 1 ? " call of " : " calls of ");
        put_html_text(p.out, p.focus.options.name);
        p.out.put(" (");
        p.out.put(focus_direction_name(p.focus.options.direction));
        p.out.put(')');
    }
    p.out.put("</ul>\n"
              "<p class=k>Beside each name, the lines where the reference is made: with the "
              "statement for play, readlib, autolib and the additional scripts file, alone for a "
              "procedure call.</p></header>\n"
              "<p id=b hidden><label>Filter names <input id=q type=search autocomplete=off "
              "spellcheck=false placeholder=\"part of a name\"></label><label><input id=v "
              "type=checkbox> dead only</label><output id=n></output></p>"
              "\n<main>\n");
}

// Under a section's list shown in part.
void put_shown_part(page& p, std::size_t total, std::string_view what, std::string_view whole_in) {
    // A list of exactly LIST_BOUND items is complete and needs no note.
    if (total <= LIST_BOUND)
        return;
    p.out.put("<p class=k>The first ");
    p.out.put_number(static_cast<long long>(LIST_BOUND));
    p.out.put(" of ");
    p.out.put_number(static_cast<long long>(total));
    p.out.put(' ');
    p.out.put(what);
    p.out.put(" are shown; all of them are in ");
    p.out.put(whole_in);
    p.out.put(".</p>");
}

// shown: the problems the focus keeps, of which the first LIST_BOUND are listed.
void put_problems(page& p, std::size_t shown) {
    put_section_head(p, "problems", "Problems", shown);
    if (shown == 0) {
        p.out.put("<p><em>none</em></p>");
    } else {
        p.out.put("<ul class=p>");
        std::size_t listed = 0;
        for (std::size_t number = 0; number < p.xref.problems.size(); ++number) {
            const problem& pr = p.xref.problems[number];
            if (!focus_keeps_place(p.focus, pr.at))
                continue;
            if (listed++ == LIST_BOUND)
                break;
            p.out.put("<li class=x>");
            put_named(p, pr.at.script);
            p.out.put(" line ");
            put_line(p, pr.at.script, pr.at.line,
                     source_line_of(p.links ? &p.links->problem_lines : nullptr, number));
            if (pr.at.proc != NO_NAME) {
                p.out.put(" in ");
                put_named(p, pr.at.proc);
            }
            p.out.put(": problems with ");
            put_problem_text(p, pr);
        }
        p.out.put("</ul>");
        put_shown_part(p, shown, "problems", WHOLE_IN_LOG);
    }
    p.out.put("</section>\n");
}

void put_unused(page& p, std::size_t shown) {
    const cross_reference& xref = p.xref;
    put_section_head(p, "unused", "Unused scripts", shown);
    if (xref.directory_unknown)
        p.out.put("<p class=x>cannot get current directory</p>");
    if (shown == 0) {
        p.out.put("<p><em>none</em></p>");
    } else {
        p.out.put("<ul class=u>");
        const std::size_t listed = std::min(xref.unused_scripts.size(), LIST_BOUND);
        for (std::size_t i = 0; i < listed; ++i) {
            p.out.put("<li id=");
            p.out.put(p.unused_ids[i]);
            p.out.put('>');
            const bool linked = p.links != nullptr && i < p.links->unused_pages.size();
            if (linked) {
                p.out.put("<a href=");
                p.out.put(p.links->unused_pages[i]);
                p.out.put('>');
            }
            put_html_text(p.out, xref.unused_scripts[i]);
            if (linked)
                p.out.put("</a>");
            p.out.put("</li>\n");
        }
        p.out.put("</ul>");
        put_shown_part(p, xref.unused_scripts.size(), "unused scripts", WHOLE_IN_REPORT);
    }
    p.out.put("</section>\n");
}

} // namespace

void write_html(const cross_reference& xref, const focus_options& focus, output& out,
                const source_links* links, worker_pool* pool) {
    const name_table& names = xref.names;
    page_parts parts{index_references(xref, pool), make_focus_filter(xref, focus)};
    parts.unresolved_made = list_by_caller(
        pool, names, xref.references.size(),
        [&](std::size_t i) { return !xref.references[i].resolved; },
        [&](std::size_t i) -> const place& { return xref.references[i].from; });
    parts.problems_made = list_by_caller(
        pool, names, xref.problems.size(),
        [&](std::size_t i) { return focus_keeps_place(parts.focus, xref.problems[i].at); },
        [&](std::size_t i) -> const place& { return xref.problems[i].at; });
    name_every_entry(parts, xref);
    page p{
        xref, out,       parts.index,      parts.focus, parts.unresolved_made, parts.problems_made,
        0,    parts.ids, parts.unused_ids, links};

    const section_counts shown = shown_counts(p);
    put_head(p);
    put_summary(p, shown);

    put_section_head(p, "scripts", "Scripts", shown.scripts);
    if (shown.scripts == 0)
        out.put("<p><em>none</em></p>");
    put_entries(p, xref.scripts, name_target::script, 0, pool, put_script);
    close_group(p);
    out.put("</section>\n");

    put_section_head(p, "procedures", "Procedures", shown.procs);
    if (shown.procs == 0)
        out.put("<p><em>none</em></p>");
    put_entries(p, xref.procs, name_target::procedure, 0, pool, put_proc);
    close_group(p);
    out.put("</section>\n");

    put_section_head(p, "unresolved", "Unresolved references", shown.unresolved);
    if (shown.unresolved == 0)
        out.put("<p><em>none</em></p>");
    const std::size_t kept =
        put_entries(p, xref.unresolved_scripts, name_target::unresolved_script, 0, pool,
                    [](page& b, const unresolved_entry& entry, std::uint32_t number) {
                        put_unresolved(b, entry, {entry_type::unresolved_script, number});
                    });
    put_entries(p, xref.unresolved_procs, name_target::unresolved_procedure, kept, pool,
                [](page& b, const unresolved_entry& entry, std::uint32_t number) {
                    put_unresolved(b, entry, {entry_type::unresolved_procedure, number});
                });
    close_group(p);
    out.put("</section>\n");

    put_unused(p, shown.unused);
    put_problems(p, shown.problems);

    out.put("</main>\n<script>");
    out.put(SCRIPT_TEXT);
    out.put("</script>\n</body></html>\n");
    out.flush();
}
