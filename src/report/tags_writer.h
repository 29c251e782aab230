// The tags view of the model: a tags file (format 2, sorted without regard to case) with a tag
// for every procedure definition and every script read.
#pragma once

#include "common/worker_pool.h"
#include "report/output.h"
#include "xref/cross_reference.h"

#include <string_view>

// Whether text can stand as a tag's name: the name ends at a tab, a line at a line feed, a
// leading space or "!" would sort among the pseudo-tags, and a reader decodes backslash
// escapes in names where an editor does not.
bool can_be_tag_name(std::string_view text);
// Whether text can stand as a tag's file: no control characters, and nothing an editor
// expands in a tag's file name to another file: "[" and "{" (a glob that may match a decoy),
// "$" before a name (a variable) and "`" (a command, which is run). "*" and "?" stay: their
// glob always matches the file itself, and the editor opens it when it matches others too.
bool can_be_tag_file(std::string_view text);

// A tag per script, named by its file-name part, and one per definition, named by the word
// as written and found by its line's text; names, files and lines are the scripts' bytes.
void write_tags(const cross_reference& xref, output& out, worker_pool* pool = nullptr);
