// The text of the files that a query's answer quotes. A run keeps it only when a query asks:
// every other run pays nothing for it.
#pragma once

#include "xref/cross_reference.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct script_sources {
    // By the fold of the script's name: its bytes up to any Ctrl-Z, as the offsets count them;
    // under "*Command line*", the additional scripts file as DOS text.
    std::unordered_map<std::uint32_t, std::string> texts;
    std::string additional_file; // the additional scripts file, as named
};

// Where the line feeds of each text are, found the first time a line of it is asked for.
struct line_finder {
    explicit line_finder(const script_sources& s) : sources(s) {}
    const script_sources& sources;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> line_ends;
};

struct source_line {
    int line = 0;          // in the file, counting every line feed; 0 when the text was not kept
    std::string_view text; // the line, without the white space around it
};

// The line of the script's text that holds offset.
source_line find_line(line_finder& finder, std::uint32_t script_fold, std::uint32_t offset);

// The file a place in the script was read from, as found on disk (the additional scripts
// file as named); empty when it is not known.
std::string_view file_of(const cross_reference& xref, const script_sources& sources,
                         std::uint32_t script_fold);
