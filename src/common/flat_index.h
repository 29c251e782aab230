// A hash index of values that carry their own key, with open addressing: a lookup reads one
// run of slots, where a node-based map follows a bucket, a node and then the key.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The values are numbers of records kept elsewhere: key_of(value) gives a value's key, so that
// the index holds no pointer into its owner and moves with it. Hash and Equal work on keys.
template <typename Value, typename Hash, typename Equal> class flat_index {
  public:
    // The value whose key equals key, or null.
    template <typename KeyOf> const Value* find(std::string_view key, const KeyOf& key_of) const {
        return find_hashed(key, Hash{}(key), key_of);
    }
    // The same, with Hash{}(key) known already.
    template <typename KeyOf>
    const Value* find_hashed(std::string_view key, std::size_t key_hash,
                             const KeyOf& key_of) const {
        if (slots.empty())
            return nullptr;
        const std::size_t hash = tagged(key_hash);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const slot& s = slots[i];
            if (s.hash == 0)
                return nullptr;
            if (s.hash == hash && Equal{}(key_of(s.value), key))
                return &s.value;
        }
    }

    // Adds value; its key must not be present yet.
    template <typename KeyOf> void insert(const Value& value, const KeyOf& key_of) {
        insert_hashed(value, Hash{}(key_of(value)));
    }
    // The same, with the hash of value's key known already.
    void insert_hashed(const Value& value, std::size_t key_hash) {
        if (2 * (count + 1) > slots.size())
            grow();
        place(value, tagged(key_hash));
        ++count;
    }

    std::size_t size() const { return count; }

  private:
    struct slot {
        std::size_t hash = 0; // 0 marks an empty slot
        Value value{};
    };

    // Never 0, so that 0 can mark an empty slot; the low bits, which pick the slot, stay.
    static std::size_t tagged(std::size_t hash) {
        return hash | (std::size_t{1} << (8 * sizeof(std::size_t) - 1));
    }
    std::size_t mask() const { return slots.size() - 1; }

    void place(const Value& value, std::size_t hash) {
        std::size_t i = hash & mask();
        while (slots[i].hash != 0)
            i = (i + 1) & mask();
        slots[i] = slot{hash, value};
    }

    void grow() {
        std::vector<slot> old(slots.empty() ? 16 : 2 * slots.size());
        old.swap(slots);
        for (const slot& s : old) {
            if (s.hash != 0)
                place(s.value, s.hash);
        }
    }

    std::vector<slot> slots; // a power of two in size, at most half full
    std::size_t count = 0;
};
