// What a scanned script says, in numbers: every name it uses interned once, each event with
// the names it carries. A script's facts depend on its bytes and the naming alone, never on
// which script named it or on the order of the run, so any thread may make them, and a later
// analysis may replay them.
#pragma once

#include "common/dos_files.h"
#include "scan/scanner.h"
#include "xref/name_atoms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The names one event carries, as numbers into script_facts::names.
struct event_fact {
    // A call's, mention's or definition's procedure name (cut as the naming cuts it, "()",
    // capitalized); a reference's text, lowercased.
    std::uint32_t name = NO_NAME;
    std::uint32_t script = NO_NAME; // of a reference: the script its text names
    // Of a definition: the event of its ENDPROC; none when the script ends first, or another
    // PROC comes before.
    std::uint32_t end = NO_NAME;
    bool resolved = false;        // of a reference: a file of its script was found
    bool first_in_script = false; // of a call: no earlier call of the script names its fold
    // Of a call: nothing earlier in the script, neither a call nor a reference to a script
    // found, names its fold, so the script's calls do not hold it yet.
    bool new_in_script = false;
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

// A reference's text met lately, as written, with the atoms of the text and of the script it
// names: every script names the same libraries.
struct recent_reference {
    std::string word;
    name_atom text;
    name_atom script;
};

// Numbers met in one script, or in one procedure of it, each with a number of its own: a table
// that a new generation empties, rather than freeing, since it is emptied for every script.
class number_table {
  public:
    // The value of key; value if key is new, kept for it. second: key was new.
    std::pair<std::uint32_t, bool> emplace(std::uint32_t key, std::uint32_t value) {
        bool added = false;
        return {slot_of(key, value, added).value, added};
    }
    // Gives key, present or not, value.
    void set(std::uint32_t key, std::uint32_t value) {
        bool added = false;
        slot_of(key, value, added).value = value;
    }
    void clear() {
        count = 0;
        if (++generation == 0) {
            std::fill(slots.begin(), slots.end(), slot{});
            generation = 1;
        }
    }

  private:
    struct slot {
        std::uint32_t generation = 0; // another than the table's: empty
        std::uint32_t key = 0;
        std::uint32_t value = 0;
    };
    slot& slot_of(std::uint32_t key, std::uint32_t value, bool& added) {
        if (2 * (count + 1) > slots.size())
            grow();
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = (key * std::size_t{0x9E3779B97F4A7C15}) >> 40 & mask;;
             i = (i + 1) & mask) {
            slot& s = slots[i];
            if (s.generation != generation) {
                s = {generation, key, value};
                ++count;
                added = true;
                return s;
            }
            if (s.key == key)
                return s;
        }
    }
    void grow() {
        std::vector<slot> old(2 * slots.size());
        old.swap(slots);
        count = 0;
        for (const slot& s : old) {
            if (s.generation == generation)
                emplace(s.key, s.value);
        }
    }
    std::vector<slot> slots = std::vector<slot>(64);
    std::uint32_t generation = 1;
    std::size_t count = 0;
};

// What a thread that makes facts reuses from script to script.
struct fact_buffers {
    std::array<recent_word, 1024> recent{};
    std::array<recent_reference, 256> recent_references{};
    number_table local;       // atom -> its number in names
    number_table called;      // folds the script's calls take, and how
    number_table called_here; // ... since the last PROC or ENDPROC
    // Script atom -> 1 when a file was found, 0 when none was; kept from script to script.
    number_table found;
    std::string name;
};

// The facts of events, names interned in atoms, the scripts references name looked for in
// files. The buffers are used with one table of atoms and one of files only.
void make_facts(name_atoms& atoms, dos_files& files, const scan_events& events, proc_naming naming,
                fact_buffers& buffers, script_facts& facts);
