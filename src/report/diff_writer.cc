// The changes between two models, each placed in the version that has it.
#include "report/diff_writer.h"

#include "common/name_field.h"
#include "common/version.h"
#include "report/text_encoding.h"
#include "xref/entries.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// The order changes of one place are written in.
enum class change_kind {
    script_added,
    script_removed,
    unused_added,
    unused_removed,
    procedure_added,
    procedure_removed,
    procedure_moved,
    call_added,
    call_removed,
    became_unresolved,
    unresolved_added,
    became_resolved,
    unresolved_removed,
    became_dead,
    became_live,
    problem_added,
    problem_removed,
};

// The same words open a line of the text form and are the "change" value of the JSON form, so
// rewording one alters both.
std::string_view change_name(change_kind kind) {
    switch (kind) {
    case change_kind::script_added:
        return "script added";
    case change_kind::script_removed:
        return "script removed";
    case change_kind::unused_added:
        return "unused script file added";
    case change_kind::unused_removed:
        return "unused script file removed";
    case change_kind::procedure_added:
        return "procedure added";
    case change_kind::procedure_removed:
        return "procedure removed";
    case change_kind::procedure_moved:
        return "procedure moved";
    case change_kind::call_added:
        return "call added";
    case change_kind::call_removed:
        return "call removed";
    case change_kind::became_unresolved:
        return "became unresolved";
    case change_kind::unresolved_added:
        return "unresolved added";
    case change_kind::became_resolved:
        return "became resolved";
    case change_kind::unresolved_removed:
        return "unresolved removed";
    case change_kind::became_dead:
        return "became dead";
    case change_kind::became_live:
        return "became live";
    case change_kind::problem_added:
        return "problem added";
    case change_kind::problem_removed:
        return "problem removed";
    }
    return "";
}

// Where a change is, in the version that has it.
struct spot {
    std::string file{}; // after the version's folder
    int line = 1;
    int column = 1;
    // A view, not a copy: the text find_line gave must outlive the list of changes.
    std::string_view text{}; // the line, trimmed; empty when not kept
};

struct change {
    spot at{};
    change_kind kind = change_kind::script_added;
    // Tells which version the place belongs to. A name that became resolved is found while walking
    // the old version, yet is marked new, because its place is there.
    bool in_new = true;
    std::string name{};           // what changed, as the report prints it
    std::string other{};          // the caller, the script it is in or moved from; or empty
    std::string to{};             // a procedure moved: the script it moved to
    std::string_view reference{}; // a call's kind, a problem's statement; or empty
    bool dead = false;            // an entry added: dead in its version
};

// The lowercased copy of a name, by which entries of the two versions are matched; the JSON form
// prints it as "key" too.
std::string key_of(std::string_view name) {
    std::string key(name);
    lowercase_name(key);
    return key;
}

// A file that starts with "/" stands as it is; another goes behind the folder, so "a/b.sc" read in
// "old/" becomes "old/a/b.sc".
std::string in_folder(const diff_version& v, std::string_view file) {
    if (!file.empty() && file.front() == '/')
        return std::string(file);
    return v.folder + std::string(file);
}

spot spot_at(const diff_version& v, const place& at) {
    const std::uint32_t script = v.xref.names.fold(at.script);
    const source_line found = find_line(v.sources, script, at.offset);
    spot s;
    s.file = in_folder(v, file_of(v.xref, v.sources, script));
    // When the sources do not have the line, the place's own line number serves, raised to at
    // least 1, with column 1 and whatever text the search gave.
    s.line = found.line > 0 ? found.line : std::max(at.line, 1);
    s.column = found.line > 0 ? found.column : 1;
    s.text = found.text;
    return s;
}

// Line 1 of a script of the model.
spot script_spot(const diff_version& v, std::string_view name) {
    const std::uint32_t fold = find_fold(v.xref.names, name);
    // Offset 0 asks for the start of the script; the 1 is the line to fall back on when its text
    // is not found.
    return spot_at(v, {fold, NO_NAME, 1, 0});
}

spot definition_spot(const diff_version& v, const proc_entry& proc) {
    if (proc.definitions.empty())
        return {};
    const definition_site& site = proc.definitions.front();
    return spot_at(v, {site.script, NO_NAME, site.line, site.offset});
}

// The entries of a registry by key.
template <typename Entry>
std::unordered_map<std::string, const Entry*> by_key(const registry<Entry>& reg) {
    // The pointers lead into the registry, which must stay unchanged while the map is used. Were
    // two names to share a key, emplace would keep the first one met.
    std::unordered_map<std::string, const Entry*> keyed;
    keyed.reserve(reg.size());
    for (const auto& [id, entry] : reg)
        keyed.emplace(key_of(entry.name), &entry);
    return keyed;
}

// A statement of one version: what links it (its holder, what it names, its kind, as ranks
// both versions share), where it is, the text of its line.
struct statement_at {
    // The holder's rank fills the upper 32 bits, the target's the lower: holder 3 and target 5
    // give 3 * 4294967296 + 5 = 12884901893. Comparing two links thus compares holders first. A
    // problem has 0 in the lower half.
    std::uint64_t link; // holder rank, then target rank
    std::uint8_t kind;
    // An id of the statement's own version, used to print the name; unlike the ranks in link it
    // means nothing in the other version.
    std::uint32_t target; // the kept name it names; NO_NAME for a problem
    place at;
    std::string_view text;
};

// Must agree with same_link: statements that neither comes before the other are exactly those of
// one group, and the walk in statements() relies on that.
bool link_before(const statement_at& a, const statement_at& b) {
    return a.link != b.link ? a.link < b.link : a.kind < b.kind;
}

bool same_link(const statement_at& a, const statement_at& b) {
    return a.link == b.link && a.kind == b.kind;
}

std::string holder_name(const cross_reference& xref, const place& at) {
    return std::string(entry_name(xref, holder_of(xref, at)));
}

// Each fold of both versions' names numbered in name_compare order, alike in both: names
// that compare equal get one number, so statements are matched by numbers alone.
struct shared_ranks {
    // Old version at 0, new at 1, each indexed by name id. An id that is not its own fold keeps 0,
    // which is also the rank of a real name, so look up folds only.
    std::vector<std::uint32_t> of_fold[2];
};

shared_ranks rank_names(const name_table& old_names, const name_table& new_names) {
    shared_ranks ranks;
    const name_table* tables[2] = {&old_names, &new_names};
    std::vector<std::uint32_t> folds[2];
    for (int v = 0; v < 2; ++v) {
        const name_table& names = *tables[v];
        for (std::uint32_t id = 0; id < names.size(); ++id) {
            // An id that folds to another is a further spelling of a name already taken, so it
            // gets no number of its own.
            if (names.fold(id) == id)
                folds[v].push_back(id);
        }
        std::sort(folds[v].begin(), folds[v].end(), [&](std::uint32_t a, std::uint32_t b) {
            return name_compare(names.text(a), names.text(b)) < 0;
        });
        ranks.of_fold[v].assign(names.size(), 0);
    }
    // Merges the two sorted lists, one rank a step. With old names a, c and new names a, b: a gets
    // 0 in both, b gets 1 in the new, then c gets 2 in the old.
    std::uint32_t rank = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < folds[0].size() || j < folds[1].size()) {
        // The sign says whose name comes next: below 0 the old one's, above 0 the new one's, 0
        // both. A list that has run out leaves the step to the other.
        int c = 0;
        if (i == folds[0].size())
            c = 1;
        else if (j == folds[1].size())
            c = -1;
        else
            c = name_compare(old_names.text(folds[0][i]), new_names.text(folds[1][j]));
        // Both this test and the next hold when c is 0, which is how one rank goes to both
        // versions and both indexes move on.
        if (c <= 0)
            ranks.of_fold[0][folds[0][i++]] = rank;
        if (c >= 0)
            ranks.of_fold[1][folds[1][j++]] = rank;
        ++rank;
    }
    return ranks;
}

struct version_facts {
    std::vector<statement_at> calls; // sorted by link
    std::vector<statement_at> problems;
    // The first reference of each name it names, by the name's fold: where an unresolved
    // name is. UINT32_MAX for none.
    std::vector<std::uint32_t> first_named;
};

// A statement inside a procedure is held by the procedure, one outside by its script. The fold is
// taken because ranks are kept by fold.
std::uint32_t holder_fold(const name_table& names, const place& at) {
    return names.fold(at.proc != NO_NAME ? at.proc : at.script);
}

// Turns one version's references and problems into sorted statements. The rank list must be the
// one made for this version's names, and both versions' lists must come from one rank_names call,
// or equal links would not mean equal names.
version_facts facts_of(const diff_version& v, const std::vector<std::uint32_t>& rank) {
    version_facts facts;
    const cross_reference& xref = v.xref;
    const name_table& names = xref.names;
    facts.first_named.assign(names.size(), UINT32_MAX);
    facts.calls.reserve(xref.references.size());
    std::uint32_t index = 0;
    for (const reference& ref : xref.references) {
        const std::uint32_t target = names.fold(ref.target);
        // Set once a name, so later references leave it alone: a name used by references 4 and 9
        // keeps 4. The value is an index into xref.references.
        if (facts.first_named[target] == UINT32_MAX)
            facts.first_named[target] = index;
        ++index;
        // The cast has to come before the shift: moving a 32-bit value by 32 bits is undefined.
        const std::uint64_t link =
            static_cast<std::uint64_t>(rank[holder_fold(names, ref.from)]) << 32 | rank[target];
        facts.calls.push_back(
            {link, static_cast<std::uint8_t>(ref.kind), ref.target, ref.from,
             find_line(v.sources, names.fold(ref.from.script), ref.from.offset).text});
    }
    for (const problem& p : xref.problems) {
        // With no target in the link, problems are matched by their holder and their kind of
        // statement alone.
        const std::uint64_t link = static_cast<std::uint64_t>(rank[holder_fold(names, p.at)]) << 32;
        facts.problems.push_back({link, static_cast<std::uint8_t>(p.statement), NO_NAME, p.at,
                                  find_line(v.sources, names.fold(p.at.script), p.at.offset).text});
    }
    // Stable, so statements that link alike stay in the order they were read; unmatched() pairs
    // them in that order and takes the last as the surplus.
    std::stable_sort(facts.calls.begin(), facts.calls.end(), link_before);
    std::stable_sort(facts.problems.begin(), facts.problems.end(), link_before);
    return facts;
}

// Of two groups of statements that link alike, those of mine the other has not: those of the
// same line text first match each other, then the rest pair in reading order, and what is left
// over is the surplus, the last of them (a statement added below the others).
void unmatched(std::span<const statement_at> mine, std::span<const statement_at> theirs,
               std::vector<const statement_at*>& left) {
    // The usual case of a link one version lacks: all of mine is left over, with no texts to
    // compare. An empty mine adds nothing on either path.
    if (theirs.empty()) {
        for (const statement_at& s : mine)
            left.push_back(&s);
        return;
    }
    // Groups are small: a few calls of one procedure from one caller.
    std::vector<std::string_view> texts;
    texts.reserve(theirs.size());
    for (const statement_at& s : theirs)
        texts.push_back(s.text);
    std::vector<const statement_at*> unpaired;
    for (const statement_at& s : mine) {
        // A matched text is taken out, so it answers for one statement only: two equal lines here
        // against one there leave one of them unpaired.
        const auto found = std::find(texts.begin(), texts.end(), s.text);
        if (found != texts.end())
            texts.erase(found);
        else
            unpaired.push_back(&s);
    }
    // What remains in texts are lines of theirs without a twin, and as many of mine are taken for
    // edits of them. With mine A, B, C and theirs A, X: A matches, B pairs with X, and C is left.
    // The number left is how many more statements mine has, if any; the texts only settle which.
    for (std::size_t i = texts.size(); i < unpaired.size(); ++i)
        left.push_back(unpaired[i]);
}

// Collects the changes of both versions in one list. The methods append in whatever order they
// find things, so the list needs sorting before it is written. It keeps references, so both
// versions must outlive it.
struct differ {
    const diff_version& old_v;
    const diff_version& new_v;
    std::vector<change> changes;

    const diff_version& side(bool in_new) const { return in_new ? new_v : old_v; }

    // Walks the scripts twice: the new version's, to find those added and those whose dead flag
    // flipped, then the old version's, to find those removed.
    void scripts() {
        const auto old_scripts = by_key(old_v.xref.scripts);
        const auto new_scripts = by_key(new_v.xref.scripts);
        for (const bool in_new : {true, false}) {
            const auto& mine = in_new ? new_scripts : old_scripts;
            const auto& theirs = in_new ? old_scripts : new_scripts;
            for (const auto& [key, script] : mine) {
                const auto other = theirs.find(key);
                if (other == theirs.end()) {
                    change c{script_spot(side(in_new), script->name),
                             in_new ? change_kind::script_added : change_kind::script_removed,
                             in_new, std::string(script->name)};
                    // A script removed carries the flag too, as it was in the old version.
                    c.dead = script->dead;
                    changes.push_back(std::move(c));
                } else if (in_new && script->dead != other->second->dead) {
                    // Both versions have the script. The flip is told in the new version's pass
                    // alone, or it would be reported twice.
                    changes.push_back(
                        {script_spot(new_v, script->name),
                         script->dead ? change_kind::became_dead : change_kind::became_live, true,
                         std::string(script->name)});
                }
            }
        }
    }

    // Compares the lists of unused scripts by key, in both directions. A script that was unused
    // and is now reached counts here as removed, and scripts() reports it as added if the old
    // model lacked it.
    void unused() {
        for (const bool in_new : {true, false}) {
            const cross_reference& mine = side(in_new).xref;
            const cross_reference& theirs = side(!in_new).xref;
            std::unordered_map<std::string, bool> known;
            for (const std::string& name : theirs.unused_scripts)
                known.emplace(key_of(name), true);
            for (std::size_t i = 0; i < mine.unused_scripts.size(); ++i) {
                if (known.contains(key_of(mine.unused_scripts[i])))
                    continue;
                spot at;
                // unused_files runs beside unused_scripts, index for index. Where it is shorter,
                // the file is made from the name: "foo" in folder "new/" gives "new/foo.sc". Line
                // and column stay 1, with no text.
                at.file = in_folder(side(in_new), i < mine.unused_files.size()
                                                      ? mine.unused_files[i]
                                                      : mine.unused_scripts[i] + ".sc");
                changes.push_back({std::move(at),
                                   in_new ? change_kind::unused_added : change_kind::unused_removed,
                                   in_new, mine.unused_scripts[i]});
            }
        }
    }

    // Matches procedures by name alone, wherever they are defined, so that one found in another
    // script is a move and not a removal with an addition.
    void procedures() {
        const auto old_procs = by_key(old_v.xref.procs);
        const auto new_procs = by_key(new_v.xref.procs);
        for (const bool in_new : {true, false}) {
            const auto& mine = in_new ? new_procs : old_procs;
            const auto& theirs = in_new ? old_procs : new_procs;
            for (const auto& [key, proc] : mine) {
                const auto other = theirs.find(key);
                const spot at = definition_spot(side(in_new), *proc);
                if (other == theirs.end()) {
                    change c{at,
                             in_new ? change_kind::procedure_added : change_kind::procedure_removed,
                             in_new, std::string(proc->name), std::string(proc->found_in)};
                    c.dead = proc->dead;
                    changes.push_back(std::move(c));
                    continue;
                }
                // The old version's pass looks only for removals; moves and flips of the dead flag
                // were told in the pass before.
                if (!in_new)
                    continue;
                if (name_compare(proc->found_in, other->second->found_in) != 0) {
                    // For a move, other holds the script it left and to the script it is in now;
                    // the place is the new definition.
                    change c{at, change_kind::procedure_moved, true, std::string(proc->name),
                             std::string(other->second->found_in)};
                    c.to = std::string(proc->found_in);
                    changes.push_back(std::move(c));
                }
                // Tested apart from the move, so a procedure that moved and also became dead gives
                // two changes.
                if (proc->dead != other->second->dead)
                    changes.push_back(
                        {at, proc->dead ? change_kind::became_dead : change_kind::became_live, true,
                         std::string(proc->name)});
            }
        }
    }

    // Finds calls, or problems when calls is false, that one version has more of than the other.
    // Both lists must be sorted by link_before with shared ranks, as facts_of leaves them.
    void statements(const version_facts& old_facts, const version_facts& new_facts, bool calls) {
        const std::vector<statement_at>& olds = calls ? old_facts.calls : old_facts.problems;
        const std::vector<statement_at>& news = calls ? new_facts.calls : new_facts.problems;
        // These point into the vectors of the facts, which must stay as they are until the changes
        // are made below.
        std::vector<const statement_at*> gone;
        std::vector<const statement_at*> come;
        // Both sorted by link: walked together, a group of each link at a time.
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < olds.size() || j < news.size()) {
            // Takes the old group unless the new one comes first; take_new mirrors it. Equal links
            // set both, and one of them is set in any round, so the walk moves on. Old links 5, 5,
            // 7 and new links 5, 6 go in three rounds: 5 with 5, 6 alone, 7 alone.
            const bool take_old =
                j == news.size() || (i < olds.size() && !link_before(news[j], olds[i]));
            const bool take_new =
                i == olds.size() || (j < news.size() && !link_before(olds[i], news[j]));
            // A side not taken keeps its end at its start and so gives an empty group, which makes
            // the whole of the other group unmatched.
            std::size_t i_end = i;
            std::size_t j_end = j;
            if (take_old)
                while (i_end < olds.size() && same_link(olds[i_end], olds[i]))
                    ++i_end;
            if (take_new)
                while (j_end < news.size() && same_link(news[j_end], news[j]))
                    ++j_end;
            const std::span<const statement_at> old_group(olds.data() + i, i_end - i);
            const std::span<const statement_at> new_group(news.data() + j, j_end - j);
            // Asked both ways, but at most one call adds anything, since only the larger group has
            // a surplus.
            unmatched(old_group, new_group, gone);
            unmatched(new_group, old_group, come);
            i = i_end;
            j = j_end;
        }
        for (const bool in_new : {true, false}) {
            const diff_version& v = side(in_new);
            for (const statement_at* s : in_new ? come : gone) {
                change c;
                c.at = spot_at(v, s->at);
                c.kind = calls
                             ? (in_new ? change_kind::call_added : change_kind::call_removed)
                             : (in_new ? change_kind::problem_added : change_kind::problem_removed);
                c.in_new = in_new;
                c.other = holder_name(v.xref, s->at);
                // facts_of stored the kind in one byte, for calls and for problems alike; this
                // turns it back so that it can be named.
                const auto kind = static_cast<reference_kind>(s->kind);
                if (calls) {
                    c.name = std::string(v.xref.names.text(s->target));
                    c.reference = reference_kind_name(kind);
                } else {
                    // A problem names no target, so its holder stands as the name, and in other as
                    // well.
                    c.name = c.other;
                    c.reference = statement_name(kind);
                }
                changes.push_back(std::move(c));
            }
        }
    }

    // Reports names unresolved in one version and not in the other. The facts must belong to the
    // same two versions, since first_named is an index into that version's references.
    void unresolved(const version_facts& old_facts, const version_facts& new_facts) {
        for (const bool in_new : {true, false}) {
            const diff_version& mine = side(in_new);
            const diff_version& theirs = side(!in_new);
            const version_facts& facts = in_new ? new_facts : old_facts;
            const auto each = [&](const registry<unresolved_entry>& reg,
                                  const registry<unresolved_entry>& other_reg, bool procedure) {
                for (const auto& [id, entry] : reg) {
                    const std::string key = key_of(entry.name);
                    // The two versions number their names apart, so the name is looked up anew in
                    // the other's table; NO_FOLD means that the other version does not have it at
                    // all.
                    const std::uint32_t fold = find_fold(theirs.xref.names, key);
                    // Unresolved in both versions: no change.
                    if (fold != NO_FOLD && other_reg.lookup_fold(fold) != nullptr)
                        continue;
                    // Whether the other version has it as an entry: it was or became resolved.
                    const bool entry_there =
                        fold != NO_FOLD &&
                        (procedure ? theirs.xref.procs.lookup_fold(fold) != nullptr
                                   : theirs.xref.scripts.lookup_fold(fold) != nullptr);
                    change c;
                    c.kind = in_new ? (entry_there ? change_kind::became_unresolved
                                                   : change_kind::unresolved_added)
                                    : (entry_there ? change_kind::became_resolved
                                                   : change_kind::unresolved_removed);
                    c.in_new = in_new;
                    c.name = std::string(entry.name);
                    if (!in_new && entry_there) {
                        // Resolved: where the new version has it.
                        c.in_new = true;
                        // The lookup cannot give null here: entry_there was true because this same
                        // lookup found the procedure.
                        if (procedure)
                            c.at = definition_spot(theirs, *theirs.xref.procs.lookup_fold(fold));
                        else
                            c.at = script_spot(theirs, entry.name);
                    } else if (const std::uint32_t at = find_fold(mine.xref.names, entry.name);
                               at != NO_FOLD && facts.first_named[at] != UINT32_MAX) {
                        // Otherwise the place is the first statement that names it, in the version
                        // where it is unresolved. A name without such a reference keeps the
                        // default spot, with an empty file.
                        const std::uint32_t first = facts.first_named[at];
                        c.at = spot_at(mine, mine.xref.references[first].from);
                    }
                    changes.push_back(std::move(c));
                }
            };
            each(mine.xref.unresolved_scripts, theirs.xref.unresolved_scripts, false);
            each(mine.xref.unresolved_procs, theirs.xref.unresolved_procs, true);
        }
    }
};

// Makes the part of a text line after the place, for instance "procedure moved: p from a to b" or
// "call added: a -> p". The JSON form does not use it.
std::string description(const change& c) {
    std::string text(change_name(c.kind));
    text += ": ";
    switch (c.kind) {
    case change_kind::procedure_added:
    case change_kind::procedure_removed:
        text += c.name + " in " + c.other;
        break;
    case change_kind::procedure_moved:
        text += c.name + " from " + c.other + " to " + c.to;
        break;
    case change_kind::call_added:
    case change_kind::call_removed:
        text += c.other + " -> " + c.name;
        // A plain call needs no note; a reference of another kind has it in brackets after the
        // name.
        if (c.reference != "call")
            text += " (" + std::string(c.reference) + ")";
        break;
    case change_kind::problem_added:
    case change_kind::problem_removed:
        text += std::string(c.reference) +
                (c.reference == "autolib" ? " statement in " : " expression in ") + c.name;
        break;
    default:
        text += c.name;
        break;
    }
    // Of the changes collected, those of scripts and procedures added or removed can have this
    // set; the others leave it false.
    if (c.dead)
        text += " (dead)";
    return text;
}

// An empty text becomes null, so each change has the same JSON fields whatever its kind.
void put_optional(output& out, std::string_view text) {
    if (text.empty())
        out.put("null");
    else
        put_json_string(out, text);
}

} // namespace

std::size_t write_diff(const diff_version& old_version, const diff_version& new_version,
                       const diff_options& options, output& out) {
    differ d{old_version, new_version, {}};
    d.scripts();
    d.unused();
    d.procedures();
    // Must come before both facts_of calls: the ranks number the names of the two versions
    // together, which is what makes their links comparable.
    const shared_ranks ranks = rank_names(old_version.xref.names, new_version.xref.names);
    const version_facts old_facts = facts_of(old_version, ranks.of_fold[0]);
    const version_facts new_facts = facts_of(new_version, ranks.of_fold[1]);
    d.statements(old_facts, new_facts, true);
    d.unresolved(old_facts, new_facts);
    d.statements(old_facts, new_facts, false);
    std::vector<change>& changes = d.changes;
    // The maps the changes were gathered from have no set order, so this sort gives the output its
    // own. It is stable: changes equal in all that is compared stay as they were collected.
    std::stable_sort(changes.begin(), changes.end(), [](const change& a, const change& b) {
        if (const int c = name_compare(a.at.file, b.at.file); c != 0)
            return c < 0;
        // The exact file text comes first here, so two files that name_compare holds equal but are
        // spelled differently do not have their lines mixed.
        return std::tie(a.at.file, a.at.line, a.at.column, a.kind, a.name) <
               std::tie(b.at.file, b.at.line, b.at.column, b.kind, b.name);
    });
    if (options.json) {
        out.put("{\n  \"format\": 1,\n  \"kobril\": ");
        put_json_string(out, kobril_version);
        out.put(",\n  \"old\": ");
        put_json_string(out, old_version.folder);
        out.put(",\n  \"new\": ");
        put_json_string(out, new_version.folder);
        out.put(",\n  \"names\": ");
        out.put(new_version.xref.naming == proc_naming::full ? "\"full\"" : "\"report\"");
        out.put(",\n  \"changes\": [");
        bool first = true;
        for (const change& c : changes) {
            // The separator goes before a change, not after it, so no comma trails the last one.
            out.put(first ? "\n    " : ",\n    ");
            first = false;
            out.put("{\"change\": ");
            put_json_string(out, change_name(c.kind));
            out.put(", \"version\": ");
            out.put(c.in_new ? "\"new\"" : "\"old\"");
            out.put(", \"file\": ");
            put_json_string(out, c.at.file);
            out.put(", \"line\": ");
            out.put_number(c.at.line);
            out.put(", \"column\": ");
            out.put_number(c.at.column);
            out.put(", \"name\": ");
            put_json_string(out, c.name);
            out.put(", \"key\": ");
            put_json_string(out, key_of(c.name));
            out.put(", \"other\": ");
            put_optional(out, c.other);
            out.put(", \"to\": ");
            put_optional(out, c.to);
            out.put(", \"kind\": ");
            put_optional(out, c.reference);
            out.put(", \"dead\": ");
            out.put(c.dead ? "true" : "false");
            out.put(", \"text\": ");
            put_json_string(out, c.at.text);
            out.put('}');
        }
        // With no changes, first is still true and the list closes at once as "[]".
        out.put(first ? "]\n}\n" : "\n  ]\n}\n");
        return changes.size();
    }
    for (const change& c : changes) {
        put_visible_text(out, c.at.file);
        out.put(':');
        out.put_number(c.at.line);
        out.put(':');
        out.put_number(c.at.column);
        out.put(": ");
        put_visible_text(out, description(c));
        // A place without a kept line ends after the description, with no empty part behind a
        // colon.
        if (!c.at.text.empty()) {
            out.put(": ");
            put_visible_text(out, c.at.text);
        }
        out.put('\n');
    }
    return changes.size();
}
