// The script queue: every script to scan, in the order it was first reached.
#pragma once

#include "common/flat_index.h"
#include "common/name_field.h"

#include <deque>
#include <string>
#include <string_view>

struct queued_name {
    std::string_view operator()(std::size_t i) const;
};

struct script_queue {
    std::deque<std::string> names; // never removed from; the run loop walks it
    // Positions in names, found without regard to case, for lookups in constant time.
    flat_index<std::size_t, queued_name, name_hash, name_equal> index;
};

extern script_queue queue;

// Appends name unless an entry equal under name_compare is queued already.
void enqueue_if_absent(std::string_view name);
bool queue_contains(std::string_view name);

// The name of the file that holds the script: name followed by ".sc".
std::string script_file_name(std::string_view name);
// Cuts text at the first "." of its file-name part (after the last "\" or "/", or a drive).
void cut_at_dot(std::string& text);
