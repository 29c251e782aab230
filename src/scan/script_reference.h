// Script references: a PLAY, READLIB or AUTOLIB literal, or a line of the additional scripts
// file, resolved against the file system and recorded.
#pragma once

#include "scan/recording.h"

#include <string>

// Queues and records the script text names, or records it as unresolved. Lowercases text.
void script_reference(recorder& r, std::string& text, reference_kind kind, int line);
