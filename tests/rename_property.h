// One trial of the rename property, shared by the suite and the fuzz target: a random
// application (scripts reached under several spellings, WRITELIB lists, a subfolder, a scripts
// file, either naming), a random rename at a random place, the answer applied to the folder as a
// client applies it, and the application analysed again by a fresh server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The choices of a trial, taken from bytes (a fuzzer's input); past their end, from a
// generator seeded by them.
struct trial_choices {
    explicit trial_choices(std::string_view input) : bytes(input) {}
    std::uint32_t pick(std::uint32_t count); // 0 to count - 1
    std::string_view bytes;
    std::size_t at = 0;
    std::uint64_t state = 0x9e3779b97f4a7c15u;
};

struct rename_trial {
    std::string application; // the files made, for a failure's message
    std::string asked;       // the rename asked
    bool answered = false;   // an edit came back (else it was refused)
    std::string refusal;     // the reason given
    std::string fault;       // empty: the property held
};

// Runs one trial in a scratch folder of its own.
rename_trial run_rename_trial(trial_choices& choices);
