// The additional scripts file: one script name per line, referred to by "*Command line*".
#pragma once

#include "scan/recording.h"

#include <string>

// False when the file cannot be opened and it is required: that was said, and the run stops.
// A file given by position that cannot be opened is said, and the run goes on without it.
// kept, when not null, gets the file's text as DOS text, as the offsets count it.
bool read_additional_scripts(recorder& r, const std::string& path, bool required,
                             std::string* kept = nullptr);
