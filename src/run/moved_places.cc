// Moving a script's places after an edit that kept its statements.
#include "run/moved_places.h"

#include <unordered_map>
#include <vector>

bool same_statements(const scan_events& before, const scan_events& after) {
    if (before.events.size() != after.events.size())
        return false;
    for (std::size_t i = 0; i < before.events.size(); ++i) {
        const scan_event& a = before.events[i];
        const scan_event& b = after.events[i];
        if (a.kind != b.kind || event_text(before, a) != event_text(after, b))
            return false;
        if (a.kind == scan_event_kind::reference && a.reference != b.reference)
            return false;
        if (a.kind == scan_event_kind::problem && a.statement != b.statement)
            return false;
    }
    return true;
}

bool move_script_places(cross_reference& xref, std::uint32_t script, const script_facts& facts,
                        const scan_events& after) {
    script_entry* entry = xref.scripts.lookup_fold(script);
    if (entry == nullptr || entry->read_failed || !xref.keep_references ||
        facts.events.size() != after.events.size())
        return false;
    const name_table& names = xref.names;
    const auto own = [&](const place& at) {
        return at.script != NO_NAME && names.fold(at.script) == script;
    };
    // The script's references, problems and mentions, each in reading order: a script's are
    // recorded together, one for each of its events of that kind.
    std::vector<reference*> references;
    for (reference& ref : xref.references) {
        if (ref.kind != reference_kind::additional_file && own(ref.from))
            references.push_back(&ref);
    }
    std::vector<problem*> problems;
    for (problem& p : xref.problems) {
        if (own(p.at))
            problems.push_back(&p);
    }
    std::vector<reference*> mentions;
    for (reference& m : xref.mentions) {
        if (own(m.from))
            mentions.push_back(&m);
    }
    // A definition's site is the k-th of its procedure's sites in the script, for the k-th
    // definition of that procedure the script makes.
    std::vector<definition_site*> sites;
    std::unordered_map<std::uint32_t, std::size_t> defined; // proc fold -> definitions so far
    std::size_t reference_count = 0, problem_count = 0, mention_count = 0;
    for (std::size_t i = 0; i < after.events.size(); ++i) {
        switch (after.events[i].kind) {
        case scan_event_kind::reference:
        case scan_event_kind::call:
            ++reference_count;
            break;
        case scan_event_kind::problem:
            ++problem_count;
            break;
        case scan_event_kind::mention:
            ++mention_count;
            break;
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
            sites.push_back(found);
            break;
        }
        }
    }
    if (references.size() != reference_count || problems.size() != problem_count ||
        mentions.size() != mention_count)
        return false;

    std::size_t r = 0, p = 0, m = 0, s = 0;
    std::uint32_t line_start = 0;
    std::string_view line_text;
    for (const scan_event& event : after.events) {
        switch (event.kind) {
        case scan_event_kind::reference:
        case scan_event_kind::call:
            references[r]->from.line = event.line;
            references[r++]->from.offset = event.offset;
            break;
        case scan_event_kind::problem:
            problems[p]->at.line = event.line;
            problems[p++]->at.offset = event.offset;
            break;
        case scan_event_kind::mention:
            mentions[m]->from.line = event.line;
            mentions[m++]->from.offset = event.offset;
            break;
        case scan_event_kind::end_of_procedure:
            break;
        case scan_event_kind::definition: {
            definition_site& site = *sites[s++];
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
    entry->lines = after.lines;
    return true;
}
