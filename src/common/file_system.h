// The file system as the run sees it: list a folder, tell the kind of an entry, read a regular
// file whole. The real one is POSIX; tests give one held in memory.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum class entry_kind : unsigned char {
    none,      // nothing of that name
    file,      // a regular file
    directory, // a directory
    other,     // a device, a pipe, a socket
    unknown,   // a listing's answer for a link or an entry it cannot type: ask kind_of
};

struct directory_entry {
    std::string name;
    entry_kind kind;
};

enum class read_status : unsigned char {
    unopened, // no regular file, or it cannot be opened
    read,     // read to its end, or to its first Ctrl-Z
    failed,   // a read failed; the bytes before it were kept
};

struct file_system {
    virtual ~file_system() = default;
    // The entries of a folder in the order the system returns them, "." and ".." left out;
    // false when it cannot be read.
    virtual bool list_folder(const std::string& path, std::vector<directory_entry>& entries) = 0;
    // What path names, links followed.
    virtual entry_kind kind_of(const std::string& path) = 0;
    // A regular file's bytes: no directory, device or pipe is read, nor waited on.
    virtual read_status read_file(const std::string& path, std::string& bytes) = 0;
    // Whether the system can tell the current directory at all.
    virtual bool current_directory_known() = 0;
};

// The POSIX file system, with relative paths taken from root (empty: the current directory).
struct real_file_system final : file_system {
    explicit real_file_system(std::string root_dir = "");
    bool list_folder(const std::string& path, std::vector<directory_entry>& entries) override;
    entry_kind kind_of(const std::string& path) override;
    read_status read_file(const std::string& path, std::string& bytes) override;
    bool current_directory_known() override;

    std::string root; // "" or a folder ending in "/"
    // A file that holds more stops being read past this: the read fails with more bytes than
    // this kept, which tells it from any other failure.
    std::size_t most_bytes = SIZE_MAX;
    // A file the run must know it read, such as the file its view will replace: set before
    // the run; read_file, on any thread, notes when the file it opened is that one.
    bool watching = false;
    dev_t watched_device = 0;
    ino_t watched_inode = 0;
    std::atomic<bool> watched_read{false};
    // The same for the log file a run names, which it replaces at the end too.
    bool watching_log = false;
    dev_t watched_log_device = 0;
    ino_t watched_log_inode = 0;
    std::atomic<bool> watched_log_read{false};
};
