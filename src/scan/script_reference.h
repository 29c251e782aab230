// Script references: a PLAY, READLIB or AUTOLIB literal, or a line of the additional scripts file.
#pragma once

#include <string>

// Queues and records the script text names, or records it as unresolved. Lowercases text.
void script_reference(std::string& text);
