// Recording what the recognizer read: references resolved against the file system and queued,
// definitions and calls entered in the cross-reference, problems reported.
#pragma once

#include "common/diagnostics.h"
#include "common/dos_files.h"
#include "scan/scanner.h"
#include "scan/script_facts.h"
#include "xref/cross_reference.h"
#include "xref/script_queue.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A reference text resolved: the script it names, or itself unresolved.
struct known_reference {
    bool resolved = false;          // a script file was found
    std::uint32_t target = NO_NAME; // kept: the script's name, or the lowercased text
};

struct recorder {
    recorder(cross_reference& model, script_queue& q, dos_files& dos, diagnostics& d)
        : xref(model), queue(q), files(dos), diag(d) {}

    cross_reference& xref;
    script_queue& queue;
    dos_files& files;
    diagnostics& diag;
    place at;         // the script being recorded, and the procedure, which outlives its script
    std::string name; // reused
    // What each reference text of the additional scripts file, as written, was found to name.
    std::unordered_map<std::string, known_reference> known;
    // Replaying facts: by atom, the kept name (NO_NAME until first met), and what a reference
    // text names (its target NO_NAME until first met).
    std::vector<std::uint32_t> kept_atoms;
    std::vector<known_reference> known_atoms;
    std::vector<std::uint32_t> ids; // reused: the kept name of each of a script's facts' names
    // Facts made by an earlier analysis: the files their references found may be gone, or
    // others made, so each is looked for again.
    bool resolve_again = false;
    // Facts made on this thread, by record_events: a recorder replays the facts of one table
    // of atoms only, so it makes them there, or is handed them by the reader, never both.
    struct own_facts {
        name_atoms atoms;
        fact_buffers buffers;
        script_facts facts;
    };
    std::unique_ptr<own_facts> own;
};

// Makes name, lowercased, the caller of what is recorded next.
void begin_script(recorder& r, std::string_view name);
// Turns events into facts on this thread, and replays them.
void record_events(recorder& r, const scan_events& events);
// A script's facts, made from events, recorded in queue order: only what the order decides
// is done here (which form of a name is kept first, which definition comes first, the
// procedure current across scripts, the order of every message); a set is not asked again
// for a call it took before in the same script or procedure.
void replay_facts(recorder& r, const scan_events& events, const script_facts& facts);
