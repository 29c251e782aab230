// The script files of the current directory that were never queued, in directory order.
#include "report/unused_scripts.h"

#include "common/dos_path.h"
#include "common/name_field.h"
#include "report/report_output.h"
#include "run/script_queue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

// Only a failure of the system to tell the directory counts, not its length.
static bool current_directory_known() {
    std::vector<char> path(256);
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return false;
        path.resize(path.size() * 2);
    }
    return true;
}

// *.sc, without regard to case; hidden files (a leading ".") are not listed.
static bool is_script_file_name(const std::string& name) {
    const std::size_t n = name.size();
    return n > 3 && name[0] != '.' && name[n - 3] == '.' && lower_ascii(name[n - 2]) == 's' &&
           lower_ascii(name[n - 1]) == 'c';
}

static bool is_listable_file(const directory_entry& entry) {
    if (entry.kind != entry_kind::other)
        return entry.kind == entry_kind::file;
    struct stat info;
    // Follows links: a link to a directory is a directory, a dangling link is no file.
    return stat(entry.name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void list_unused_scripts() {
    // Reading the directory takes memory: a message of running out must follow the report so far.
    report_flush();
    int written = 0;
    if (!current_directory_known()) {
        report_put("cannot get current directory\n");
    } else {
        for (const directory_entry& entry : directory_entries(".")) {
            if (!is_script_file_name(entry.name) || !is_listable_file(entry))
                continue;
            std::string name = entry.name;
            lowercase_name(name);
            cut_at_dot(name);
            if (queue_contains(name))
                continue;
            report_put(name);
            report_put("\n\n");
            ++written;
        }
    }
    if (written == 0)
        report_put("*NONE*\n");
    report_flush();
}
