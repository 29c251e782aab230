// Moving a script's places after an edit that kept its statements, and linking its calls
// again after one that changed only those.
#include "run/moved_places.h"

#include "xref/link_pass.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

static bool same_event(const scan_events& before, const scan_event& a, const scan_events& after,
                       const scan_event& b) {
    if (a.kind != b.kind || event_text(before, a) != event_text(after, b))
        return false;
    if (a.kind == scan_event_kind::reference && a.reference != b.reference)
        return false;
    return a.kind != scan_event_kind::problem || a.statement == b.statement;
}

bool same_statements(const scan_events& before, const scan_events& after) {
    if (before.events.size() != after.events.size())
        return false;
    for (std::size_t i = 0; i < before.events.size(); ++i) {
        if (!same_event(before, before.events[i], after, after.events[i]))
            return false;
    }
    return true;
}

bool same_statements_but_calls(const scan_events& before, const scan_events& after) {
    const auto next = [](const scan_events& events, std::size_t i) {
        while (i < events.events.size() && events.events[i].kind == scan_event_kind::call)
            ++i;
        return i;
    };
    std::size_t a = next(before, 0), b = next(after, 0);
    for (; a < before.events.size() && b < after.events.size();
         a = next(before, a + 1), b = next(after, b + 1)) {
        if (!same_event(before, before.events[a], after, after.events[b]))
            return false;
    }
    return a == before.events.size() && b == after.events.size();
}

namespace {

// A script's places other than its references, each in reading order.
struct script_places {
    std::vector<problem*> problems;
    std::vector<reference*> mentions;
    std::vector<definition_site*> sites; // one per definition event
};

} // namespace

// The places of the script's problems, mentions and definitions, as the events of the
// analysis (with their facts) made them; false when the model holds others.
static bool find_other_places(cross_reference& xref, std::uint32_t script,
                              const scan_events& events, const script_facts& facts,
                              script_places& places) {
    const name_table& names = xref.names;
    const auto own = [&](const place& at) {
        return at.script != NO_NAME && names.fold(at.script) == script;
    };
    for (problem& p : xref.problems) {
        if (own(p.at))
            places.problems.push_back(&p);
    }
    for (reference& m : xref.mentions) {
        if (own(m.from))
            places.mentions.push_back(&m);
    }
    if (facts.events.size() != events.events.size())
        return false;
    // A definition's site is the k-th of its procedure's sites in the script, for the k-th
    // definition of that procedure the script makes.
    std::unordered_map<std::uint32_t, std::size_t> defined; // proc fold -> definitions so far
    std::size_t problem_count = 0, mention_count = 0;
    for (std::size_t i = 0; i < events.events.size(); ++i) {
        switch (events.events[i].kind) {
        case scan_event_kind::problem:
            ++problem_count;
            break;
        case scan_event_kind::mention:
            ++mention_count;
            break;
        case scan_event_kind::reference:
        case scan_event_kind::call:
        case scan_event_kind::end_of_procedure:
            break;
        case scan_event_kind::definition: {
            const event_fact& fact = facts.events[i];
            if (fact.name >= facts.names.size())
                return false;
            const std::uint32_t fold = find_fold(names, facts.names[fact.name].text);
            proc_entry* proc = fold == NO_FOLD ? nullptr : xref.procs.lookup_fold(fold);
            if (proc == nullptr)
                return false;
            std::size_t wanted = defined[fold]++;
            definition_site* found = nullptr;
            for (definition_site& site : proc->definitions) {
                if (names.fold(site.script) == script && wanted-- == 0) {
                    found = &site;
                    break;
                }
            }
            if (found == nullptr)
                return false;
            places.sites.push_back(found);
            break;
        }
        }
    }
    return places.problems.size() == problem_count && places.mentions.size() == mention_count;
}

// Moves them where after puts them, with the script's line count.
static void move_other_places(cross_reference& xref, script_entry& entry, const scan_events& after,
                              const script_places& places) {
    std::size_t p = 0, m = 0, s = 0;
    std::uint32_t line_start = 0;
    std::string_view line_text;
    for (const scan_event& event : after.events) {
        switch (event.kind) {
        case scan_event_kind::problem:
            places.problems[p]->at.line = event.line;
            places.problems[p++]->at.offset = event.offset;
            break;
        case scan_event_kind::mention:
            places.mentions[m]->from.line = event.line;
            places.mentions[m++]->from.offset = event.offset;
            break;
        case scan_event_kind::reference:
        case scan_event_kind::call:
        case scan_event_kind::end_of_procedure:
            break;
        case scan_event_kind::definition: {
            definition_site& site = *places.sites[s++];
            site.line = event.line;
            site.offset = event.offset;
            if (!xref.keep_line_texts)
                break;
            // Definitions on one line share its text, as the analysis keeps it.
            if (line_text.data() == nullptr || event.line_start != line_start) {
                line_start = event.line_start;
                line_text = keep_line_text(xref, event_line_text(after, event));
            }
            site.line_text = line_text;
            site.written = line_text.substr(event.start - event.line_start, event.size);
            break;
        }
        }
    }
    entry.lines = after.lines;
}

bool move_script_places(cross_reference& xref, std::uint32_t script, const script_facts& facts,
                        const scan_events& after) {
    script_entry* entry = xref.scripts.lookup_fold(script);
    if (entry == nullptr || entry->read_failed || !xref.keep_references)
        return false;
    const name_table& names = xref.names;
    // The script's references in reading order: a script's are recorded together, one for
    // each of its references and calls.
    std::vector<reference*> references;
    for (reference& ref : xref.references) {
        if (ref.kind != reference_kind::additional_file && ref.from.script != NO_NAME &&
            names.fold(ref.from.script) == script)
            references.push_back(&ref);
    }
    std::size_t reference_count = 0;
    for (const scan_event& event : after.events) {
        reference_count +=
            event.kind == scan_event_kind::reference || event.kind == scan_event_kind::call ? 1 : 0;
    }
    script_places places;
    if (references.size() != reference_count ||
        !find_other_places(xref, script, after, facts, places))
        return false;
    std::size_t r = 0;
    for (const scan_event& event : after.events) {
        if (event.kind == scan_event_kind::reference || event.kind == scan_event_kind::call) {
            references[r]->from.line = event.line;
            references[r++]->from.offset = event.offset;
        }
    }
    move_other_places(xref, *entry, after, places);
    return true;
}

bool relink_script(cross_reference& xref, std::uint32_t script, const script_facts& facts,
                   const scan_events& before, const scan_events& after, std::size_t first,
                   std::size_t& end, worker_pool* pool) {
    script_entry* entry = xref.scripts.lookup_fold(script);
    if (entry == nullptr || entry->read_failed || !xref.keep_references || first >= end ||
        end > xref.references.size())
        return false;
    name_table& names = xref.names;
    const auto is_reference = [](const scan_event& event) {
        return event.kind == scan_event_kind::reference || event.kind == scan_event_kind::call;
    };
    // The references at first..end are the script's, one for each of its references and calls.
    std::size_t count = 0;
    for (const scan_event& event : before.events)
        count += is_reference(event) ? 1 : 0;
    if (end - first != count)
        return false;
    std::vector<reference> kept; // its references to scripts, which do not change
    for (std::size_t i = first; i < end; ++i) {
        const reference& ref = xref.references[i];
        if (ref.kind == reference_kind::additional_file || ref.from.script == NO_NAME ||
            names.fold(ref.from.script) != script)
            return false;
        if (ref.kind != reference_kind::proc_call)
            kept.push_back(ref);
    }
    const std::uint32_t script_id = xref.references[first].from.script;
    // The procedure open where the script begins, left open by the script before it: what a
    // reference before its first PROC or ENDPROC lies in; none before the first script.
    std::uint32_t open = NO_NAME;
    bool known = false;
    for (const scan_event& event : before.events) {
        if (event.kind == scan_event_kind::definition ||
            event.kind == scan_event_kind::end_of_procedure)
            break;
        if (is_reference(event)) {
            open = xref.references[first].from.proc;
            known = true;
            break;
        }
    }
    if (!known && script != find_fold(names, xref.first_script))
        return false;
    script_places places;
    if (!find_other_places(xref, script, before, facts, places))
        return false;

    // Its references as after makes them, each in the procedure it lies in.
    std::vector<reference> made;
    std::size_t next_kept = 0;
    std::uint32_t holder = open;
    std::string key;
    for (const scan_event& event : after.events) {
        switch (event.kind) {
        case scan_event_kind::reference: {
            if (next_kept == kept.size() || kept[next_kept].from.proc != holder)
                return false;
            reference ref = kept[next_kept++];
            ref.from.line = event.line;
            ref.from.offset = event.offset;
            made.push_back(ref);
            break;
        }
        case scan_event_kind::call: {
            proc_key(event_text(after, event), xref.naming, key);
            const std::uint32_t id = keep_name(names, key);
            const bool defined = xref.procs.lookup_fold(names.fold(id)) != nullptr;
            made.push_back({id,
                            {script_id, holder, event.line, event.offset},
                            reference_kind::proc_call,
                            defined});
            break;
        }
        case scan_event_kind::definition:
            proc_key(event_text(after, event), xref.naming, key);
            holder = find_name(names, key);
            if (holder == NO_NAME)
                return false;
            break;
        case scan_event_kind::end_of_procedure:
            holder = NO_NAME;
            break;
        case scan_event_kind::problem:
        case scan_event_kind::mention:
            break;
        }
    }
    if (next_kept != kept.size())
        return false;

    // The calls lists its references make: the script's own, and those of every procedure a
    // call of it lay in or lies in now, which other scripts' references may add to.
    std::vector<new_calls> changed;
    changed.push_back({{entry_type::script, script}, {}});
    std::unordered_map<std::uint32_t, std::size_t> procs; // fold -> in changed
    const auto holds_calls = [](const reference& ref) {
        return ref.kind == reference_kind::proc_call || ref.resolved;
    };
    for (const reference& ref : made) {
        if (holds_calls(ref))
            changed.front().names.push_back(ref.target);
    }
    // A procedure's list changes only where the script's calls in it name other folds now:
    // procedure names are written one way, whichever form a call typed.
    std::unordered_map<std::uint32_t,
                       std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>
        called_in; // proc fold -> the folds its calls here named before, and name now
    const auto note_call = [&](const reference& ref, bool now) {
        if (ref.kind == reference_kind::proc_call && ref.from.proc != NO_NAME) {
            auto& folds = called_in[names.fold(ref.from.proc)];
            (now ? folds.second : folds.first).push_back(names.fold(ref.target));
        }
    };
    for (std::size_t i = first; i < end; ++i)
        note_call(xref.references[i], false);
    for (const reference& ref : made)
        note_call(ref, true);
    for (auto& [fold, folds] : called_in) {
        for (auto* list : {&folds.first, &folds.second}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        if (folds.first != folds.second && procs.emplace(fold, changed.size()).second)
            changed.push_back({{entry_type::procedure, fold}, {}});
    }
    if (procs.size() > 0) {
        const auto take = [&](const reference& ref) {
            if (ref.from.proc == NO_NAME || !holds_calls(ref) ||
                ref.kind == reference_kind::additional_file)
                return;
            const auto at = procs.find(names.fold(ref.from.proc));
            if (at != procs.end())
                changed[at->second].names.push_back(ref.target);
        };
        for (std::size_t i = 0; i < first; ++i)
            take(xref.references[i]);
        for (const reference& ref : made)
            take(ref);
        for (std::size_t i = end; i < xref.references.size(); ++i)
            take(xref.references[i]);
    }

    const auto at = xref.references.begin() + static_cast<std::ptrdiff_t>(first);
    xref.references.erase(at, xref.references.begin() + static_cast<std::ptrdiff_t>(end));
    xref.references.insert(xref.references.begin() + static_cast<std::ptrdiff_t>(first),
                           made.begin(), made.end());
    end = first + made.size();
    // The statements change where the script's calls lie, in any order.
    std::vector<entry_id> holders{{entry_type::script, script}};
    for (const auto& [fold, folds] : called_in)
        holders.push_back({entry_type::procedure, fold});
    relink_calls(xref, changed, holders, pool);
    move_other_places(xref, *entry, after, places);
    return true;
}
