// The additional scripts file: one script name per line, referred to by "*Command line*".
#pragma once

#include "scan/recording.h"

#include <string>

void read_additional_scripts(recorder& r, const std::string& path);
