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
    // By caller fold: caller c's references are entries[starts[c]] to entries[starts[c + 1]].
    std::vector<std::size_t> starts;
    // Each caller's in target order and, within a target, in reading order. A reference made
    // inside a procedure is held twice: under its script and under its procedure.
    std::vector<indexed_reference> entries;
};

// Sorted on every thread of pool (none: the caller's alone).
reference_index index_references(const cross_reference& xref, worker_pool* pool = nullptr);

// The references that caller made to target, in reading order.
std::span<const indexed_reference> references_between(const reference_index& index,
                                                      const cross_reference& xref,
                                                      std::string_view caller,
                                                      std::string_view target);
// The same for the folds of the two names, as the lists' nodes give them: no name looked up.
std::span<const indexed_reference> references_between(const reference_index& index,
                                                      std::uint32_t caller_fold,
                                                      std::uint32_t target_fold);
