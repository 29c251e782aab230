// The references by caller and target.
#include "xref/reference_index.h"

#include <algorithm>
#include <utility>

reference_index index_references(const cross_reference& xref, worker_pool* pool) {
    const name_table& names = xref.names;
    // Grouped by caller in reading order, then each caller's put in target order: the order
    // of a stable sort by caller and target, in far less memory than one. The caller is the
    // group's, so an entry holds only the target.
    key_groups<indexed_reference> groups = group_by_key<indexed_reference>(
        pool, xref.references.size(), names.size(), [&](std::size_t i, const auto& emit) {
            const reference& ref = xref.references[i];
            const indexed_reference entry{names.fold(ref.target), static_cast<std::uint32_t>(i)};
            emit(names.fold(ref.from.script), entry);
            if (ref.from.proc != NO_NAME)
                emit(names.fold(ref.from.proc), entry);
        });
    const std::size_t callers = names.size();
    // A caller's are in reading order, and a number is held once by a caller: ordered by
    // target and number, they are in the stable order, sorted in place. Folds differ in name
    // order unless equal.
    const auto before = [&names](const indexed_reference& a, const indexed_reference& b) {
        return a.first != b.first ? kept_name_before(names, a.first, b.first) : a.second < b.second;
    };
    parallel_for(pool, callers, grain_for(pool, callers), [&](std::size_t first, std::size_t last) {
        for (std::size_t c = first; c < last; ++c) {
            if (groups.starts[c + 1] - groups.starts[c] < 2)
                continue;
            std::sort(groups.items.begin() + static_cast<std::ptrdiff_t>(groups.starts[c]),
                      groups.items.begin() + static_cast<std::ptrdiff_t>(groups.starts[c + 1]),
                      before);
        }
    });
    reference_index index;
    index.names = &names;
    index.starts = std::move(groups.starts);
    index.entries = std::move(groups.items);
    return index;
}

std::span<const indexed_reference> references_between(const reference_index& index,
                                                      const cross_reference& xref,
                                                      std::string_view caller,
                                                      std::string_view target) {
    return references_between(index, find_fold(xref.names, caller), find_fold(xref.names, target));
}

std::span<const indexed_reference> references_between(const reference_index& index,
                                                      std::uint32_t caller_fold,
                                                      std::uint32_t target_fold) {
    if (caller_fold == NO_FOLD || target_fold == NO_FOLD || caller_fold + 1 >= index.starts.size())
        return {};
    const indexed_reference* first = index.entries.data() + index.starts[caller_fold];
    const indexed_reference* last = index.entries.data() + index.starts[caller_fold + 1];
    // A caller names few targets: its group is searched, not the whole index.
    const name_table& names = *index.names;
    const auto range = std::equal_range(
        first, last, indexed_reference{target_fold, 0u}, [&names](const auto& a, const auto& b) {
            return a.first != b.first && kept_name_before(names, a.first, b.first);
        });
    return {range.first, range.second};
}

reference_walk walk_references_of(const reference_index& index, std::uint32_t caller_fold) {
    if (caller_fold == NO_FOLD || caller_fold + 1 >= index.starts.size())
        return {index, nullptr, nullptr};
    return {index, index.entries.data() + index.starts[caller_fold],
            index.entries.data() + index.starts[caller_fold + 1]};
}

std::span<const indexed_reference> next_references(reference_walk& walk,
                                                   std::uint32_t target_fold) {
    if (target_fold == NO_FOLD)
        return {};
    while (walk.at != walk.end && walk.at->first != target_fold &&
           kept_name_before(*walk.index.names, walk.at->first, target_fold))
        ++walk.at;
    const indexed_reference* first = walk.at;
    while (walk.at != walk.end && walk.at->first == target_fold)
        ++walk.at;
    return {first, walk.at};
}
