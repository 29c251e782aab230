// The references by caller and target.
#include "xref/reference_index.h"

#include <algorithm>

static std::uint64_t pair_key(std::uint32_t caller_fold, std::uint32_t target_fold) {
    return std::uint64_t{caller_fold} << 32 | target_fold;
}

reference_index index_references(const cross_reference& xref, worker_pool* pool) {
    reference_index index;
    const name_table& names = xref.names;
    index.entries.reserve(xref.references.size() * 2);
    for (std::size_t i = 0; i < xref.references.size(); ++i) {
        const reference& ref = xref.references[i];
        const std::uint32_t target = names.fold(ref.target);
        const auto number = static_cast<std::uint32_t>(i);
        index.entries.emplace_back(pair_key(names.fold(ref.from.script), target), number);
        if (ref.from.proc != NO_NAME)
            index.entries.emplace_back(pair_key(names.fold(ref.from.proc), target), number);
    }
    parallel_stable_sort(pool, index.entries,
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return index;
}

std::span<const std::pair<std::uint64_t, std::uint32_t>>
references_between(const reference_index& index, const cross_reference& xref,
                   std::string_view caller, std::string_view target) {
    const std::uint32_t caller_fold = find_fold(xref.names, caller);
    const std::uint32_t target_fold = find_fold(xref.names, target);
    if (caller_fold == NO_FOLD || target_fold == NO_FOLD)
        return {};
    const std::uint64_t key = pair_key(caller_fold, target_fold);
    const auto range =
        std::equal_range(index.entries.begin(), index.entries.end(), std::make_pair(key, 0u),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return {range.first, range.second};
}
