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

struct reference_index {
    // (caller fold, target fold) and the number of a reference in xref.references, in key
    // order and, within a key, in reading order. A reference made inside a procedure is held
    // twice: under its script and under its procedure.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
};

// Sorted on every thread of pool (none: the caller's alone).
reference_index index_references(const cross_reference& xref, worker_pool* pool = nullptr);

// The numbers of the references that caller made to target, in reading order.
std::span<const std::pair<std::uint64_t, std::uint32_t>>
references_between(const reference_index& index, const cross_reference& xref,
                   std::string_view caller, std::string_view target);
// The same for the folds of the two names, as the lists' nodes give them: no name looked up.
std::span<const std::pair<std::uint64_t, std::uint32_t>>
references_between(const reference_index& index, std::uint32_t caller_fold,
                   std::uint32_t target_fold);
