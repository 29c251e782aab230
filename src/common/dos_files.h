// DOS paths on a file system: "\" and "/" both separate, case does not matter, and a path with
// a drive letter names nothing here. Every listing and every answer is read once and kept.
#pragma once

#include "common/file_system.h"
#include "common/flat_index.h"

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Index of the file-name part: after a leading drive ("x:") and the last "\" or "/".
std::size_t dos_name_start(std::string_view path);

struct directory_listing {
    bool readable = false;
    std::vector<directory_entry> entries;                    // directory order
    std::unordered_map<std::string_view, std::size_t> exact; // name as it is -> entry
    std::unordered_map<std::string, std::size_t> folded;     // lowercase -> first in byte order
};

// A path looked up, with its answer: the POSIX path of what it names, or none.
struct found_path {
    std::string path;
    std::optional<std::string> posix;
};

// Answers kept for the paths whose hash falls to one shard.
struct found_paths_shard {
    std::mutex lock;
    // An application plays the same few scripts from many places, and the run loop reads each
    // script that a reference found. A deque never moves an element, so answers may be handed
    // out by reference.
    std::deque<found_path> paths;
    flat_index<std::size_t, std::hash<std::string_view>, std::equal_to<>> index;
};

// What one run has learnt of the file system. Scripts are read ahead on several threads: the
// answers kept are spread over shards, each under a lock of its own, so that threads that look
// up kept answers seldom wait for one another; a new answer is found under `lock`, which the
// listings are read and kept under. An answer, once kept, never changes or moves.
struct dos_files {
    static constexpr std::size_t SHARDS = 16;
    explicit dos_files(file_system& system) : fs(system) {}
    dos_files(const dos_files&) = delete;
    dos_files& operator=(const dos_files&) = delete;

    file_system& fs;
    std::unordered_map<std::string, directory_listing> listings; // by POSIX folder path
    std::array<found_paths_shard, SHARDS> found;
    std::mutex lock;
};

// The POSIX path of the existing file or directory that path names, or none. A component
// that does not exist as written is matched without regard to case. Safe on any thread.
const std::optional<std::string>& find_dos_path(dos_files& files, std::string_view path);

// How a file is read: as DOS text, or as a script the scanner reads, whose CRs it takes as DOS
// text itself.
enum class text_form : unsigned char { dos_text, script };

// Reads the regular file that path names; found is set to its POSIX path.
read_status read_dos_file(dos_files& files, std::string_view path, std::string& text,
                          std::string& found, text_form form = text_form::dos_text);

// The entries of a folder, in the order the file system returns them; empty when it cannot
// be read.
const std::vector<directory_entry>& directory_entries(dos_files& files,
                                                      const std::string& posix_dir);

// The name of the file that holds a script: name followed by ".sc".
std::string script_file_name(std::string_view name);
// Cuts text at the first "." of its file-name part (after the last "\" or "/", or a drive).
void cut_at_dot(std::string& text);
