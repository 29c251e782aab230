// The script queue: every script to scan, in the order it was first reached.
#pragma once

#include "common/flat_index.h"
#include "common/name_field.h"

#include <deque>
#include <string>
#include <string_view>

struct script_queue {
    std::deque<std::string> names; // never removed from; the run loop walks it
    // Positions in names, found without regard to case, for lookups in constant time.
    flat_index<std::size_t, name_hash, name_equal> index;
};

// Appends name unless an entry equal under name_compare is queued already; true if it did.
bool enqueue_if_absent(script_queue& queue, std::string_view name);
bool queue_contains(const script_queue& queue, std::string_view name);
