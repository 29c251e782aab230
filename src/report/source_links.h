// Where the lines of the model's places lie in the site's source pages, for the index to link
// each line it names to the line itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct source_links {
    // By script entry number: the page of its source from the site's root, as a URL path;
    // empty for a script without one.
    std::vector<std::string> script_pages;
    std::vector<std::string> unused_pages; // by place among the unused scripts
    // The line in its script's text, counted as an editor counts them (every line feed), of
    // each reference, problem and definition; 0 where none is known.
    std::vector<std::uint32_t> reference_lines;
    std::vector<std::uint32_t> problem_lines;
    std::vector<std::vector<std::uint32_t>> definition_lines; // by procedure, by definition
};
