// What a scanned script says, in numbers: every name it uses interned once, each event with
// the names it carries. A script's facts depend on its bytes and the naming alone, never on
// which script named it or on the order of the run, so any thread may make them, and a later
// analysis may replay them.
#pragma once

#include "scan/scanner.h"
#include "xref/name_atoms.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The names one event carries, as numbers into script_facts::names.
struct event_fact {
    // A call's or a definition's procedure name (cut as the naming cuts it, "()", capitalized);
    // a reference's text, lowercased.
    std::uint32_t name = NO_NAME;
    std::uint32_t script = NO_NAME; // of a reference: the script its text names
    std::uint32_t end = NO_NAME;  // of a definition: the event of its ENDPROC; none when the script
                                  // ends first, or another PROC comes before
    bool first_in_script = false; // of a call: no earlier call of the script names its fold
    bool first_in_procedure = false; // of a call: none since the last PROC or ENDPROC does
};

struct script_facts {
    std::vector<name_atom> names;   // each text the script uses, once, in order of first use
    std::vector<event_fact> events; // one per scan event, in the same order
};

// A call word met lately, and the atom of the name it calls: the same calls come again and
// again, and each atom found costs a lock.
struct recent_word {
    std::string word;
    name_atom atom;
};

// What a thread that makes facts reuses from script to script.
struct fact_buffers {
    std::array<recent_word, 256> recent{};
    std::unordered_map<std::uint32_t, std::uint32_t> local; // atom -> its number in names
    std::unordered_set<std::uint32_t> called;               // folds called in the script
    std::unordered_set<std::uint32_t> called_here;          // ... since the last PROC or ENDPROC
    std::string name;
};

// The facts of events, names interned in atoms. The buffers are used with one table of atoms
// only.
void make_facts(name_atoms& atoms, const scan_events& events, proc_naming naming,
                fact_buffers& buffers, script_facts& facts);
