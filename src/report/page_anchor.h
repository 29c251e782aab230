// The ids of a page's entries, made from their names, so that a link to an entry can be shared
// and still leads there after a rerun.
#pragma once

#include "xref/cross_reference.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// kind, "-", then name with every byte but an ASCII letter, digit, "-" or "." written as "_" and
// two hexadecimal digits: names that differ, in case or in any byte, get ids that differ, and a
// link needs no escaping in a URL or an attribute.
std::string anchor_id(std::string_view kind, std::string_view name);

// The ids given so far on one page.
struct anchor_set {
    std::unordered_set<std::string> used;
};

// anchor_id, with "~2", "~3", ... after an id already given (two files "A.SC" and "a.sc" both
// list as the unused script "a"): "~" is a byte anchor_id never keeps.
std::string unique_anchor(anchor_set& anchors, std::string_view kind, std::string_view name);

// The id of every entry of the page, by entry number, and of each unused script: made once,
// in one order, so the index and every page that links to it agree.
struct entry_ids {
    std::vector<std::string> scripts;
    std::vector<std::string> procs; // without the "()" every procedure's name ends in
    std::vector<std::string> unresolved_scripts;
    std::vector<std::string> unresolved_procs;
    std::vector<std::string> unused;
};

entry_ids name_entries(const cross_reference& xref);
