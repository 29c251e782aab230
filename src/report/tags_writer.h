// The tags view of the model: a tags file (format 2, sorted without regard to case) with a tag
// for every procedure definition and every script read.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"

#include <string_view>

// Whether text can stand as a tag's name: the name ends at a tab, a line at a line feed, a
// leading space or "!" would sort among the pseudo-tags, and a reader decodes backslash
// escapes in names where an editor does not.
bool can_be_tag_name(std::string_view text);
// Whether text can stand as a tag's file: no control characters, and no "$" or "`", which an
// editor expands in a tag's file name (a backquoted command is run).
bool can_be_tag_file(std::string_view text);

// Names are written as the scripts hold them, bytes unchanged, so that file names open.
void write_tags(const cross_reference& xref, output& out);
