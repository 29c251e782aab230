// The additional scripts file: one script name per line, referred to by "*Command line*".
#pragma once

#include "scan/recording.h"

#include <string>

// kept, when not null, gets the file's text as DOS text, as the offsets count it.
void read_additional_scripts(recorder& r, const std::string& path, std::string* kept = nullptr);
