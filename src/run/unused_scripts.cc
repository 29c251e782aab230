// The script files of the current directory that were never queued, in directory order.
#include "run/unused_scripts.h"

#include "common/name_field.h"

#include <algorithm>
#include <string>

// *.sc, without regard to case; hidden files (a leading ".") are not listed.
static bool is_script_file_name(const std::string& name) {
    const std::size_t n = name.size();
    return n > 3 && name[0] != '.' && name[n - 3] == '.' && lower_ascii(name[n - 2]) == 's' &&
           lower_ascii(name[n - 1]) == 'c';
}

static bool is_listable_file(dos_files& files, const directory_entry& entry) {
    if (entry.kind != entry_kind::unknown)
        return entry.kind == entry_kind::file;
    // Follows links: a link to a directory is a directory, a dangling link is no file.
    const entry_kind kind = files.fs.kind_of(entry.name);
    return kind != entry_kind::none && kind != entry_kind::directory;
}

// The script files of the current directory, lowercased and without extension, in directory
// order.
static std::vector<std::string> listed_scripts(dos_files& files) {
    std::vector<std::string> names;
    for (const directory_entry& entry : directory_entries(files, ".")) {
        if (!is_script_file_name(entry.name) || !is_listable_file(files, entry))
            continue;
        std::string name = entry.name;
        lowercase_name(name);
        cut_at_dot(name);
        names.push_back(std::move(name));
    }
    return names;
}

void list_unused_scripts(cross_reference& xref, dos_files& files, const script_queue& queue) {
    xref.unused_scripts.clear();
    // Only a failure of the system to tell the directory counts, not its length.
    if (!files.fs.current_directory_known()) {
        xref.directory_unknown = true;
        return;
    }
    for (std::string& name : listed_scripts(files)) {
        if (!queue_contains(queue, name))
            xref.unused_scripts.push_back(std::move(name));
    }
}

std::vector<std::string> unused_script_files(dos_files& files, const cross_reference& xref) {
    // The unused names are the listing's, in its order, less those queued, which go with
    // every file of their name: each is the next file that lists as it.
    std::vector<std::string> found;
    std::size_t next = 0;
    for (const directory_entry& entry : directory_entries(files, ".")) {
        if (next == xref.unused_scripts.size())
            break;
        if (!is_script_file_name(entry.name) || !is_listable_file(files, entry))
            continue;
        std::string name = entry.name;
        lowercase_name(name);
        cut_at_dot(name);
        if (name == xref.unused_scripts[next]) {
            found.push_back(entry.name);
            ++next;
        }
    }
    return found;
}

std::vector<std::string> folder_scripts(dos_files& files) {
    std::vector<std::string> names = listed_scripts(files);
    std::sort(names.begin(), names.end());
    return names;
}
