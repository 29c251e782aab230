// Recording a script's events, in the order it was read.
#include "scan/recording.h"

#include "common/name_field.h"
#include "scan/script_reference.h"

#include <algorithm>

// Replays the events of one script at a time into the cross-reference. A caller names the script
// first, then its events are paired by index with facts, and each pair becomes a call, definition,
// reference, mention or problem. All of them take their place from the recorder, where a procedure
// left open stays current in the next script. Tables indexed by atom id also last across scripts,
// so a repeated name or reference text is settled once.
void begin_script(recorder& r, std::string_view name) {
    r.name.assign(name);
    lowercase_name(r.name);
    r.at.script = keep_name(r.xref.names, r.name);
}

static void record_problem(recorder& r, int line, std::uint32_t offset, statement_kind statement) {
    if (statement == statement_kind::autolib)
        say_autolib_problem(r.diag, line);
    else
        say_expression_problem(r.diag, line, statement_name(statement));
    record_problem(r.xref, {r.at.script, r.at.proc, line, offset}, statement);
}

void record_events(recorder& r, const scan_events& events) {
    if (r.own == nullptr)
        r.own = std::make_unique<recorder::own_facts>();
    // The atoms stay for the recorder's life because kept_atoms and known_atoms are indexed by
    // their ids; ids from another table would pick wrong entries.
    make_facts(r.own->atoms, r.files, events, r.xref.naming, r.own->buffers, r.own->facts);
    replay_facts(r, events, r.own->facts);
}

// The kept name of atom, kept when first met.
static std::uint32_t kept_atom(recorder& r, const name_atom& atom) {
    // Doubles, or grows further when an id lies beyond that: size 4 and id 9 give max(8, 10) = 10.
    if (atom.id >= r.kept_atoms.size())
        r.kept_atoms.resize(std::max<std::size_t>(2 * r.kept_atoms.size(), atom.id + 1), NO_NAME);
    std::uint32_t& kept = r.kept_atoms[atom.id];
    if (kept == NO_NAME)
        kept = keep_name(r.xref.names, atom.text, atom.hash);
    return kept;
}

// A reference's text (lowercased, an atom) naming script: resolved once for each text.
static void replay_reference(recorder& r, const name_atom& text, const name_atom& script,
                             bool resolved, const scan_event& event) {
    if (text.id >= r.known_atoms.size())
        r.known_atoms.resize(std::max<std::size_t>(2 * r.known_atoms.size(), text.id + 1));
    // This reference stays valid through kept_atom below, which resizes kept_atoms but not
    // known_atoms.
    known_reference& known = r.known_atoms[text.id];
    if (known.target == NO_NAME) {
        known.resolved = r.resolve_again
                             ? find_dos_path(r.files, script_file_name(script.text)).has_value()
                             : resolved;
        known.target = kept_atom(r, known.resolved ? script : text);
        // Queued once: nothing leaves the queue.
        if (known.resolved)
            enqueue_if_absent(r.queue, script.text);
    }
    // Resolving happens once, but each occurrence is recorded, on a copy so that r.at keeps only
    // script and procedure.
    place at = r.at;
    at.line = event.line;
    at.offset = event.offset;
    if (known.resolved)
        record_kept_script_call(r.xref, at, known.target, event.reference);
    else
        record_kept_unresolved_reference(r.xref, at, known.target, event.reference);
}

void replay_facts(recorder& r, const scan_events& events, const script_facts& facts) {
    r.ids.resize(facts.names.size());
    for (std::size_t i = 0; i < facts.names.size(); ++i)
        r.ids[i] = kept_atom(r, facts.names[i]);
    cross_reference& xref = r.xref;
    // Looked up by fold, so main finds an entry spelled MAIN. Null when the script has no entry:
    // its calls are then kept as references alone.
    script_entry* caller = xref.scripts.lookup_fold(xref.names.fold(r.at.script));
    // A procedure still open from the script before collects calls here until it ends or another
    // is defined.
    proc_entry* proc =
        r.at.proc == NO_NAME ? nullptr : xref.procs.lookup_fold(xref.names.fold(r.at.proc));
    // The script's calls are given their room once: what its facts add to them at most.
    if (caller != nullptr && !r.resolve_again) {
        std::size_t more = 0;
        for (const event_fact& fact : facts.events)
            more += fact.new_in_script || fact.resolved ? 1 : 0;
        name_set_reserve(xref.names, caller->calls, more);
    }
    std::uint32_t line_start = 0;
    std::string_view line_text;
    for (std::size_t i = 0; i < events.events.size(); ++i) {
        const scan_event& event = events.events[i];
        const event_fact& fact = facts.events[i];
        switch (event.kind) {
        case scan_event_kind::reference:
            replay_reference(r, facts.names[fact.name], facts.names[fact.script], fact.resolved,
                             event);
            break;
        case scan_event_kind::definition: {
            // The null data marks that no line is kept yet, since 0 is a real line start. Further
            // definitions on the same line share its text.
            if (line_text.data() == nullptr || event.line_start != line_start) {
                line_start = event.line_start;
                line_text = keep_line_text(xref, event_line_text(events, event));
            }
            r.at.proc = r.ids[fact.name];
            // The written word is a view into the kept line: in "x\nPROC Init()" the line starts
            // at 2 and the name at 7, so substr(5, 4) is "Init".
            register_procedure(xref, {r.at.script, r.at.proc, event.line, event.offset}, r.at.proc,
                               line_text,
                               line_text.substr(event.start - event.line_start, event.size));
            // Looked up after registering, as a first definition has no entry before it.
            proc = xref.procs.lookup_fold(xref.names.fold(r.at.proc));
            break;
        }
        case scan_event_kind::end_of_procedure:
            // Cleared together: at.proc labels places, proc collects calls.
            r.at.proc = NO_NAME;
            proc = nullptr;
            break;
        case scan_event_kind::call: {
            const std::uint32_t id = r.ids[fact.name];
            // The script's calls are made by its own facts alone; references looked for again
            // may have found otherwise.
            if (caller != nullptr && fact.new_in_script && !r.resolve_again)
                name_set_add_new(xref.names, caller->calls, id);
            else if (caller != nullptr && fact.first_in_script)
                name_set_insert_kept(xref.names, caller->calls, id);
            // Inserted with a check even when first here, since an earlier definition of the
            // procedure may have made the same call.
            if (fact.first_in_procedure && proc != nullptr)
                name_set_insert_kept(xref.names, proc->calls, id);
            // Repeats count here: Foo(x) FOO(y) adds one name to the sets but two references.
            add_reference(xref, {id,
                                 {r.at.script, r.at.proc, event.line, event.offset},
                                 reference_kind::proc_call,
                                 false});
            break;
        }
        case scan_event_kind::problem:
            // Takes the procedure current at this point, so a PLAY ended by PROC Init() must
            // precede that definition to stand outside Init().
            record_problem(r, event.line, event.offset, event.statement);
            break;
        // A mention joins no set of calls: READLIB "menu" IMMEDIATE initScreen leaves Initscreen()
        // out of them.
        case scan_event_kind::mention:
            record_mention(xref, {r.at.script, r.at.proc, event.line, event.offset},
                           r.ids[fact.name]);
            break;
        }
    }
}
