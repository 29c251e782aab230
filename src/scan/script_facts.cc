// Turning a script's events into facts, on the thread that scanned it.
#include "scan/script_facts.h"

#include "common/name_field.h"
#include "scan/script_reference.h"

// The number in facts of text, interned.
static std::uint32_t local_atom(fact_buffers& b, script_facts& facts, const name_atom& atom) {
    const auto [local, added] =
        b.local.emplace(atom.id, static_cast<std::uint32_t>(facts.names.size()));
    if (added)
        facts.names.push_back(atom);
    return local;
}

static std::uint32_t local_name(name_atoms& atoms, fact_buffers& b, script_facts& facts,
                                std::string_view text) {
    return local_atom(b, facts, intern_name(atoms, text));
}

// What a script's fold did before, in fact_buffers::called.
constexpr std::uint32_t ENTERED = 1; // a call or a resolved reference put it in the script's calls
constexpr std::uint32_t CALLED = 2;  // a call named it

void make_facts(name_atoms& atoms, dos_files& files, const scan_events& events, proc_naming naming,
                fact_buffers& b, script_facts& facts) {
    facts.names.clear();
    facts.events.clear();
    facts.events.resize(events.events.size());
    b.local.clear();
    b.called.clear();
    b.called_here.clear();
    std::uint32_t open = NO_NAME; // the definition whose ENDPROC is not yet read
    std::string text;
    for (std::size_t i = 0; i < events.events.size(); ++i) {
        const scan_event& event = events.events[i];
        event_fact& fact = facts.events[i];
        const std::string_view written = event_text(events, event);
        switch (event.kind) {
        case scan_event_kind::reference: {
            recent_reference& recent =
                b.recent_references[name_hash{}(written) % b.recent_references.size()];
            if (recent.text.id == NO_NAME || recent.word != written) {
                text.assign(written);
                lowercase_name(text);
                recent.text = intern_name(atoms, text);
                recent.script = intern_name(atoms, script_name_of(text));
                recent.word.assign(written);
            }
            fact.name = local_atom(b, facts, recent.text);
            fact.script = local_atom(b, facts, recent.script);
            {
                const name_atom& script = facts.names[fact.script];
                // Looked for once by each thread: the same libraries are named everywhere.
                auto [answer, added] = b.found.emplace(script.id, 2);
                if (added) {
                    answer = find_dos_path(files, script_file_name(script.text)) ? 1 : 0;
                    b.found.set(script.id, answer);
                }
                fact.resolved = answer == 1;
                // The script's calls take it: a call of its fold after it is no new name there.
                if (fact.resolved) {
                    const auto [entered, first] = b.called.emplace(script.fold, ENTERED);
                    if (!first)
                        b.called.set(script.fold, entered | ENTERED);
                }
            }
            break;
        }
        case scan_event_kind::definition:
            proc_key(written, naming, b.name);
            fact.name = local_name(atoms, b, facts, b.name);
            open = static_cast<std::uint32_t>(i);
            b.called_here.clear();
            break;
        case scan_event_kind::end_of_procedure:
            if (open != NO_NAME)
                facts.events[open].end = static_cast<std::uint32_t>(i);
            open = NO_NAME;
            b.called_here.clear();
            break;
        case scan_event_kind::call:
        case scan_event_kind::mention: {
            recent_word& recent = b.recent[name_hash{}(written) % b.recent.size()];
            if (recent.atom.id == NO_NAME || recent.word != written) {
                proc_key(written, naming, b.name);
                recent.atom = intern_name(atoms, b.name);
                recent.word.assign(written);
            }
            fact.name = local_atom(b, facts, recent.atom);
            // A mention calls nothing: it is first nowhere.
            if (event.kind == scan_event_kind::mention)
                break;
            const auto [entered, first] = b.called.emplace(recent.atom.fold, ENTERED | CALLED);
            if (!first && (entered & CALLED) == 0)
                b.called.set(recent.atom.fold, entered | CALLED);
            fact.new_in_script = first;
            fact.first_in_script = first || (entered & CALLED) == 0;
            fact.first_in_procedure = b.called_here.emplace(recent.atom.fold, 0).second;
            break;
        }
        case scan_event_kind::problem:
            break;
        }
    }
}
