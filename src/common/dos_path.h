// DOS paths on a POSIX file system: "\" and "/" both separate, case does not matter,
// and a path with a drive letter names nothing here.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Index of the file-name part: after a leading drive ("x:") and the last "\" or "/".
std::size_t dos_name_start(std::string_view path);

// The POSIX path of the existing file or directory that path names, or none. A component
// that does not exist as written is matched without regard to case. The answer is kept: it
// stays valid until forget_directory_listings.
const std::optional<std::string>& find_dos_path(std::string_view path);

// Opens the regular file that path names for reading, or returns null.
FILE* open_dos_file(std::string_view path);

// What a directory listing tells of an entry; a link or an unknown type needs a stat.
enum class entry_kind : unsigned char { file, directory, other };

struct directory_entry {
    std::string name;
    entry_kind kind;
};

// The entries of a directory, in the order the file system returns them, "." and ".."
// left out; empty when it cannot be read. Listings are read once and kept.
const std::vector<directory_entry>& directory_entries(const std::string& posix_dir);

// Drops the listings read so far, for a run in another directory or after files changed.
void forget_directory_listings();
