// Names interned by every thread that scans: each text kept once, with a number that any
// thread may hand to another, and a fold number shared by the texts equal under name_compare.
#pragma once

#include "xref/name_set.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>

// An interned text: its number, the number of its fold (the first text of that fold that was
// interned), and the text itself, which stays where it is as long as the table lives.
struct name_atom {
    std::uint32_t id = NO_NAME;
    std::uint32_t fold = NO_NAME;
    std::string_view text;
    std::size_t hash = 0; // name_hash of the text
};

// Texts are spread over shards by their hash, without regard to case, so that the texts of a
// fold meet in one shard, under one lock; a thread waits only for another that interns a name
// of the same shard at the same moment. A number is the text's place in its shard times
// SHARDS, plus the shard: numbers are dense enough to index arrays by.
struct name_atoms {
    static constexpr unsigned SHARD_BITS = 6;
    static constexpr std::uint32_t SHARDS = 1u << SHARD_BITS;
    struct shard {
        std::mutex lock;
        name_table names; // under lock
    };
    std::array<shard, SHARDS> shards;
};

// The atom of text, made if it is new. Safe on any thread.
name_atom intern_name(name_atoms& atoms, std::string_view text);
