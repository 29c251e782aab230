// The references of a model by who made them and what they name, for the views that show
// where each name of a list was read.
#pragma once

#include "common/worker_pool.h"
#include "xref/cross_reference.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// A reference under one caller: the fold of what it names, and its number in xref.references.
using indexed_reference = std::pair<std::uint32_t, std::uint32_t>;

struct reference_index {
    const name_table* names = nullptr; // whose folds the entries hold
    // By caller fold: caller c's references are entries[starts[c]] to entries[starts[c + 1]].
    std::vector<std::size_t> starts;
    // Each caller's in the name order of their targets, the order of the model's lists, and,
    // within a target, in reading order. A reference made
    // inside a procedure is held twice: under its script and under its procedure.
    std::vector<indexed_reference> entries;
};

// Sorted on every thread of pool (none: the caller's alone).
reference_index index_references(const cross_reference& xref, worker_pool* pool = nullptr);

// Walks the references of one caller alongside a list of its targets in name order, so that
// each name of the list finds its references where the last one's ended: no search.
struct reference_walk {
    const reference_index& index;
    const indexed_reference* at;
    const indexed_reference* end;
};
reference_walk walk_references_of(const reference_index& index, std::uint32_t caller_fold);
// The references the walk's caller made to target, in reading order; a target before the last
// one asked for, in name order, finds none.
std::span<const indexed_reference> next_references(reference_walk& walk, std::uint32_t target_fold);

// The references that caller made to target, in reading order.
std::span<const indexed_reference> references_between(const reference_index& index,
                                                      const cross_reference& xref,
                                                      std::string_view caller,
                                                      std::string_view target);
// The same for the folds of the two names, as the lists' nodes give them: no name looked up.
std::span<const indexed_reference> references_between(const reference_index& index,
                                                      std::uint32_t caller_fold,
                                                      std::uint32_t target_fold);
