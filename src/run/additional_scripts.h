// The additional scripts file: one script name per line, referred to by "*Command line*".
#pragma once

#include <string>

void read_additional_scripts(const std::string& path);
