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

// The script a listed file's name makes, lowercased and cut at the dot; false for a file
// that is no script.
static bool script_name_of(dos_files& files, const directory_entry& entry, std::string& name) {
    if (!is_script_file_name(entry.name) || !is_listable_file(files, entry))
        return false;
    name = entry.name;
    lowercase_name(name);
    cut_at_dot(name);
    return true;
}

void list_unused_scripts(cross_reference& xref, dos_files& files, const script_queue& queue) {
    xref.unused_scripts.clear();
    xref.unused_files.clear();
    // Only a failure of the system to tell the directory counts, not its length.
    if (!files.fs.current_directory_known()) {
        xref.directory_unknown = true;
        return;
    }
    for (const directory_entry& entry : directory_entries(files, ".")) {
        std::string name;
        if (!script_name_of(files, entry, name))
            continue;
        if (queue_contains(queue, name))
            continue;
        xref.unused_scripts.push_back(std::move(name));
        xref.unused_files.push_back(entry.name);
    }
}

// Why the listed file cannot be read as the script its name makes; empty when it can.
static std::string_view unreadable_script(dos_files& files, const directory_entry& entry,
                                          const std::string& name) {
    if (files.fs.kind_of(entry.name) != entry_kind::file)
        return "not a regular file";
    // A drive, a second dot or a twin that differs in case only leads elsewhere.
    const std::optional<std::string>& found = find_dos_path(files, script_file_name(name));
    if (!found)
        return "no script name finds it";
    const std::size_t cut = found->find_last_of('/');
    if ((cut == std::string::npos ? *found : found->substr(cut + 1)) != entry.name)
        return "its script name finds another file";
    return {};
}

std::vector<std::string> folder_scripts(dos_files& files, std::vector<skipped_script>* skipped) {
    std::vector<std::string> names;
    std::vector<skipped_script> left_out;
    for (const directory_entry& entry : directory_entries(files, ".")) {
        std::string name;
        if (!script_name_of(files, entry, name))
            continue;
        if (const std::string_view reason = unreadable_script(files, entry, name); !reason.empty())
            left_out.push_back({entry.name, reason});
        else
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    // Said in name order, whatever order the system lists them in.
    std::sort(left_out.begin(), left_out.end(),
              [](const skipped_script& a, const skipped_script& b) { return a.name < b.name; });
    if (skipped != nullptr)
        *skipped = std::move(left_out);
    return names;
}
