// The references by caller and target.
#include "xref/reference_index.h"

#include <algorithm>
#include <utility>

static std::uint64_t pair_key(std::uint32_t caller_fold, std::uint32_t target_fold) {
    return std::uint64_t{caller_fold} << 32 | target_fold;
}

reference_index index_references(const cross_reference& xref, worker_pool* pool) {
    const name_table& names = xref.names;
    using entry = std::pair<std::uint64_t, std::uint32_t>;
    // Grouped by caller in reading order, then each caller's put in target order: the order
    // of a stable sort by key, in far less memory than one.
    key_groups<entry> groups = group_by_key<entry>(
        pool, xref.references.size(), names.size(), [&](std::size_t i, const auto& emit) {
            const reference& ref = xref.references[i];
            const std::uint32_t target = names.fold(ref.target);
            const auto number = static_cast<std::uint32_t>(i);
            const std::uint32_t script = names.fold(ref.from.script);
            emit(script, entry{pair_key(script, target), number});
            if (ref.from.proc != NO_NAME) {
                const std::uint32_t proc = names.fold(ref.from.proc);
                emit(proc, entry{pair_key(proc, target), number});
            }
        });
    const std::size_t callers = names.size();
    // A caller's are in reading order, and a number is held once by a key: ordered by key
    // and number, they are in the stable order, sorted in place.
    parallel_for(pool, callers, grain_for(pool, callers), [&](std::size_t first, std::size_t last) {
        for (std::size_t c = first; c < last; ++c) {
            if (groups.starts[c + 1] - groups.starts[c] < 2)
                continue;
            std::sort(groups.items.begin() + static_cast<std::ptrdiff_t>(groups.starts[c]),
                      groups.items.begin() + static_cast<std::ptrdiff_t>(groups.starts[c + 1]));
        }
    });
    reference_index index;
    index.entries = std::move(groups.items);
    return index;
}

std::span<const std::pair<std::uint64_t, std::uint32_t>>
references_between(const reference_index& index, const cross_reference& xref,
                   std::string_view caller, std::string_view target) {
    return references_between(index, find_fold(xref.names, caller), find_fold(xref.names, target));
}

std::span<const std::pair<std::uint64_t, std::uint32_t>>
references_between(const reference_index& index, std::uint32_t caller_fold,
                   std::uint32_t target_fold) {
    if (caller_fold == NO_FOLD || target_fold == NO_FOLD)
        return {};
    const std::uint64_t key = pair_key(caller_fold, target_fold);
    const auto range =
        std::equal_range(index.entries.begin(), index.entries.end(), std::make_pair(key, 0u),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return {range.first, range.second};
}
