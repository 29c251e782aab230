// The lines of the files that a query's answer quotes. A run keeps them only when a query asks,
// and only the lines the answer may quote: every other run pays nothing for them.
#pragma once

#include "xref/cross_reference.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One line of a file: where it lies in the text, its number, and where its bytes, without the
// white space around them, are kept.
struct kept_line {
    std::uint32_t begin; // offset of its first byte
    std::uint32_t end;   // of its line feed; UINT32_MAX for the last line
    int line;            // in the file, counting every line feed
    std::uint32_t text;  // in the texts of its kept_lines, or of script_sources
    std::uint32_t size;
};

// The kept lines of one file, in offset order, their texts one after the other.
struct kept_lines {
    std::vector<kept_line> lines;
    std::string texts;
};

// Where the lines of one file lie in script_sources::lines.
struct kept_file {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The lines of every file, one file's after another's, and their texts, in two blocks: a run
// keeps a few lines of each of thousands of scripts.
struct script_sources {
    std::vector<kept_line> lines;
    std::string texts;
    // One for each script read; under "*Command line*", the lines of the additional scripts
    // file, its offsets counted in its DOS text.
    std::vector<kept_file> files;
    std::vector<std::uint32_t> file_of_fold; // the fold of a script's name to its files entry
    std::string additional_file;             // the additional scripts file, as named
};

// Keeps the lines of text (a script's bytes up to any Ctrl-Z, as its offsets count them) that
// hold the offsets, which it sorts.
void keep_lines(script_sources& sources, std::uint32_t script_fold, std::string_view text,
                std::vector<std::uint32_t>& offsets);
// The same into the kept lines of one file, which need not be in sources yet.
void keep_lines(kept_lines& file, std::string_view text, std::vector<std::uint32_t>& offsets);
// Takes lines, kept apart from sources, as the script's, and empties them; with lines kept
// already, the two are merged in offset order.
void take_lines(script_sources& sources, std::uint32_t script_fold, kept_lines& lines);
// The kept lines of the script, in offset order; their texts are in sources.texts.
std::span<const kept_line> lines_of(const script_sources& sources, std::uint32_t script_fold);

struct source_line {
    int line = 0;          // in the file; 0 when the line was not kept
    int column = 0;        // of the offset, from 1, in bytes of the line
    std::string_view text; // the line, without the white space around it
};

// The kept line of the script that holds offset.
source_line find_line(const script_sources& sources, std::uint32_t script_fold,
                      std::uint32_t offset);

// The file a place in the script was read from, as found on disk (the additional scripts
// file as named); empty when it is not known.
std::string_view file_of(const cross_reference& xref, const script_sources& sources,
                         std::uint32_t script_fold);
