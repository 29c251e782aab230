// Helpers for the unit tests: scripts fed as text, state reset, scratch folders.
#pragma once

#include "xref/name_set.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Makes text the current script, read through the same DOS text reader as a real file.
void open_script_text(std::string_view text);

// Empties the scanner state, the queue, the registries and the directory listings kept.
void reset_state();

using names = std::vector<std::string>;
// Every name of the set in order, blank ones included.
names names_of(const name_set& set);

// A fresh empty folder that becomes the current directory until the object goes away.
struct scratch_dir {
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string path;
    std::string previous;
};

// Writes a file below the current directory, byte for byte.
void write_file(const std::string& name, std::string_view bytes);

std::string read_file(const std::string& name);

// Runs fn with stream (stdout or stderr) sent to a file, and returns what fn wrote there.
std::string capture_output(FILE* stream, const std::function<void()>& fn);
