// A folder that gets a complete site or keeps what it held: written beside it, swapped in
// whole at the end; only an empty folder or a site kobril wrote is ever replaced.
#pragma once

#include "run/output_file.h"

#include <string>

struct site_folder {
    site_folder() = default;
    site_folder(const site_folder&) = delete;
    site_folder& operator=(const site_folder&) = delete;
    ~site_folder();

    std::string path;      // the folder named
    std::string target;    // what the site replaces: path, or the folder its link names
    std::string temp_path; // the folder written, beside target; empty when none is made
    bool replaces = false; // target is a folder already: an empty one or a site
    bool refused = false;  // target holds something that is not a site
    int error = 0;         // errno of the first failure; 0 while all is well
    int lock = -1;         // temp_path, open and locked while this run has it
    temp_file_notice* notice = nullptr; // told temp_path while the folder exists; null: none
};

// Whether path may take a site (path "DIR/." or "." as the folder DIR or the current one is):
// nothing there, an empty folder, or a site kobril wrote. False
// with refused set for any other folder, or with error set when path cannot be one.
bool check_site_folder(site_folder& folder, const std::string& path);

// Makes the temporary folder ".kobril-XXXXXX" beside the target, with the marker of a site in
// it, locked while the run has it; false, with error set, when it cannot be made. Removes first
// the marked ones beside it that no run holds: what killed runs left.
bool create_site_folder(site_folder& folder);

// Puts the temporary folder in the target's place, the folder it replaces removed (its files
// on threads threads); false, with error or refused set and the temporary folder removed,
// when it cannot be.
bool commit_site_folder(site_folder& folder, int threads = 1);

// Removes the temporary folder: the target keeps what it held.
void discard_site_folder(site_folder& folder);

// Removes path and everything in it, links not followed. Async-signal-safe: system calls and
// a buffer on the stack, no memory taken, no depth of recursion.
void remove_tree(const char* path);
