// Interning names on many threads at once: a name table per shard, each under its own lock.
#include "xref/name_atoms.h"

#include "common/name_field.h"

name_atom intern_name(name_atoms& atoms, std::string_view text) {
    const std::size_t hash = name_hash{}(text);
    // The high bits pick the shard; the table inside it picks its slot by the low ones.
    const auto s = static_cast<std::uint32_t>(hash >> (64 - name_atoms::SHARD_BITS));
    name_atoms::shard& shard = atoms.shards[s];
    const std::lock_guard<std::mutex> held(shard.lock);
    const std::uint32_t local = keep_name(shard.names, text, hash);
    return {local << name_atoms::SHARD_BITS | s,
            shard.names.fold(local) << name_atoms::SHARD_BITS | s, shard.names.text(local), hash};
}
