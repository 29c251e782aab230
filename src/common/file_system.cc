// The POSIX file system.
#include "common/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

real_file_system::real_file_system(std::string root_dir) : root(std::move(root_dir)) {
    if (!root.empty() && root.back() != '/')
        root += '/';
}

// Relative paths are taken from the root, as if the run had started there.
static std::string rooted(const std::string& root, const std::string& path) {
    if (root.empty() || (!path.empty() && path[0] == '/'))
        return path;
    return root + path;
}

static entry_kind kind_of_listed(unsigned char type) {
    if (type == DT_REG)
        return entry_kind::file;
    if (type == DT_DIR)
        return entry_kind::directory;
    return entry_kind::unknown;
}

bool real_file_system::list_folder(const std::string& path, std::vector<directory_entry>& entries) {
    DIR* dir = opendir(rooted(root, path).c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({std::string(name), kind_of_listed(entry->d_type)});
    }
    closedir(dir);
    return true;
}

static entry_kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode))
        return entry_kind::file;
    if (S_ISDIR(mode))
        return entry_kind::directory;
    return entry_kind::other;
}

entry_kind real_file_system::kind_of(const std::string& path) {
    struct stat info;
    if (stat(rooted(root, path).c_str(), &info) != 0)
        return entry_kind::none;
    return kind_of_mode(info.st_mode);
}

read_status real_file_system::read_file(const std::string& path, std::string& bytes) {
    // Not blocking: a pipe of that name must not hold the run up before it is refused.
    const int fd = open(rooted(root, path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        bytes.clear();
        return read_status::unopened;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        bytes.clear();
        return read_status::unopened;
    }
    if (watching && info.st_dev == watched_device && info.st_ino == watched_inode)
        watched_read.store(true);
    if (watching_log && info.st_dev == watched_log_device && info.st_ino == watched_log_inode)
        watched_log_read.store(true);
    // The size is a hint: the file may grow or shrink while it is read.
    std::size_t capacity = std::min(static_cast<std::size_t>(info.st_size), most_bytes) + 1;
    if (capacity < 4096)
        capacity = 4096;
    // Growing only: the string is reused from file to file, and what it holds is overwritten.
    if (bytes.size() < capacity)
        bytes.resize(capacity);
    std::size_t used = 0;
    read_status status = read_status::read;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(2 * bytes.size());
        const std::size_t wanted = bytes.size() - used;
        const ssize_t n = read(fd, bytes.data() + used, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            status = read_status::failed;
            break;
        }
        // Nothing after a Ctrl-Z is read, however much the file still holds.
        const bool ctrl_z = std::memchr(bytes.data() + used, 0x1A, static_cast<std::size_t>(n));
        used += static_cast<std::size_t>(n);
        if (used > most_bytes) {
            status = read_status::failed;
            break;
        }
        // A read that reached the size the file had when opened, and came back short, found
        // its end: most scripts take one read. Files whose size says nothing (those of /proc)
        // are read until a read gives nothing.
        const bool reached_size =
            info.st_size > 0 && used >= static_cast<std::size_t>(info.st_size);
        if (ctrl_z || n == 0 || (static_cast<std::size_t>(n) < wanted && reached_size))
            break;
    }
    close(fd);
    bytes.resize(used);
    return status;
}

bool real_file_system::current_directory_known() {
    std::string path(256, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return false;
        path.resize(path.size() * 2);
    }
    return true;
}
