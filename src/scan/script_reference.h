// Script references: a PLAY, READLIB or AUTOLIB literal, or a line of the additional scripts
// file, resolved against the file system and recorded.
#pragma once

#include "scan/recording.h"

#include <cstdint>
#include <string>

// The script a reference text (lowercased) names: a backslash is kept and the character after
// it dropped, so a doubled one becomes one.
std::string script_name_of(const std::string& text);

// Queues and records the script text names, or records it as unresolved. Lowercases text.
// offset: where the text stands in the file read (see scan_event).
void script_reference(recorder& r, std::string& text, reference_kind kind, int line,
                      std::uint32_t offset);
