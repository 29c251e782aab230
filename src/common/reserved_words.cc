// The script language's own commands, functions and key names: never procedure calls.
#include "common/reserved_words.h"

#include "common/name_field.h"

#include <array>
#include <bit>
#include <cstdint>

static constexpr std::size_t LONGEST_RESERVED_WORD = [] {
    std::size_t longest = 0;
    for (std::string_view entry : reserved_words)
        longest = entry.size() > longest ? entry.size() : longest;
    return longest;
}();

// A word of up to 16 bytes, folded as name_compare folds (A-Z only) and padded with zeros, read
// as two numbers: it is hashed and compared in a few steps whatever its letters. The padding
// hides a trailing zero byte, so the length is compared too.
struct folded_word {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::size_t size = 0;
    bool operator==(const folded_word&) const = default;
};
static_assert(LONGEST_RESERVED_WORD <= 16);

static constexpr folded_word fold(std::string_view word) {
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        bytes[i] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(bytes);
    return {halves[0], halves[1], word.size()};
}

// Open addressing, under a third full, so most lookups read one slot. A slot holds an entry's
// index plus one; 0 marks it empty.
static constexpr int SLOT_BITS = 10;
static constexpr std::size_t SLOT_MASK = (std::size_t{1} << SLOT_BITS) - 1;

static constexpr std::size_t first_slot(const folded_word& word) {
    const std::uint64_t mixed =
        (word.low * 0x9e3779b97f4a7c15u) ^ (word.high * 0xc2b2ae3d27d4eb4fu) ^ word.size;
    return static_cast<std::size_t>((mixed * 0x9e3779b97f4a7c15u) >> (64 - SLOT_BITS));
}

static constexpr std::array<folded_word, RESERVED_WORD_COUNT> folded_entries = [] {
    std::array<folded_word, RESERVED_WORD_COUNT> folded{};
    for (int i = 0; i < RESERVED_WORD_COUNT; ++i)
        folded[i] = fold(reserved_words[i]);
    return folded;
}();

static constexpr std::array<std::uint16_t, SLOT_MASK + 1> reserved_word_slots = [] {
    std::array<std::uint16_t, SLOT_MASK + 1> slots{};
    for (int i = 0; i < RESERVED_WORD_COUNT; ++i) {
        std::size_t slot = first_slot(folded_entries[i]);
        while (slots[slot] != 0)
            slot = (slot + 1) & SLOT_MASK;
        slots[slot] = static_cast<std::uint16_t>(i + 1);
    }
    return slots;
}();

bool is_reserved_word(std::string_view word) {
    const std::size_t size = word.size();
    if (size > LONGEST_RESERVED_WORD)
        return false;
    // The same folding as fold, eight bytes at a time.
    const folded_word folded{fold_bytes(load_bytes(word.data(), size)),
                             size > 8 ? fold_bytes(load_bytes(word.data() + 8, size - 8)) : 0,
                             size};
    for (std::size_t slot = first_slot(folded);; slot = (slot + 1) & SLOT_MASK) {
        const int entry = reserved_word_slots[slot];
        if (entry == 0)
            return false;
        if (folded_entries[entry - 1] == folded)
            return true;
    }
}

bool is_reserved_proc_name(std::string_view name) {
    if (name.ends_with("()"))
        name.remove_suffix(2);
    return is_reserved_word(name);
}
