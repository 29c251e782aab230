// A site's folder: made beside the one it replaces, exchanged with it in one rename.
#include "run/site_folder.h"

#include "report/site_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void tell(site_folder& folder, const char* name) {
    if (folder.notice != nullptr)
        folder.notice->store(name);
}

// Lets go of the lock on the folder this run made.
void unlock(site_folder& folder) {
    if (folder.lock >= 0)
        close(folder.lock);
    folder.lock = -1;
}

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1]; // as long as the name, its zero byte included
};

// Removes what the folder fd holds, folders that empty as it goes; returns the descriptor of a
// folder within that is not empty yet (the caller's fd closed), or -1 when fd's folder is
// empty or can be read no further. Removed counts what went.
int empty_folder(int fd, long& removed) {
    alignas(linux_dirent64) char buffer[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const linux_dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (entry->d_type != DT_DIR && unlinkat(fd, name, 0) == 0) {
                ++removed;
                continue;
            }
            if (unlinkat(fd, name, AT_REMOVEDIR) == 0) {
                ++removed;
                continue;
            }
            if (errno != ENOTEMPTY && errno != EEXIST)
                continue;
            const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            close(fd);
            return inner;
        }
    }
    close(fd);
    return -1;
}

bool is_dot_name(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What a folder holds: 0 nothing, 1 a site's marker among other things, 2 something else;
// -1 when it cannot be read.
int folder_contents(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return -1;
    bool any = false;
    bool marker = false;
    while (const dirent* entry = readdir(dir)) {
        if (is_dot_name(entry->d_name))
            continue;
        any = true;
        if (SITE_MARKER == entry->d_name)
            marker = true;
    }
    closedir(dir);
    if (!any)
        return 0;
    if (!marker)
        return 2;
    struct stat info;
    const std::string marker_path = path + "/" + std::string(SITE_MARKER);
    return lstat(marker_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? 1 : 2;
}

// "dir/.kobril-XXXXXX" beside "dir/name".
std::string temp_template(const std::string& path) {
    std::string base = path;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::size_t slash = base.rfind('/');
    return (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) +
           ".kobril-XXXXXX";
}

// The folder path names, as the site's own: a trailing "/." or "/" is the folder before it, and
// a path that ends in "." or ".." is the folder's absolute path, so that the temporary folder
// lies beside it rather than in it.
std::string folder_named(const std::string& path) {
    std::string named = path;
    for (;;) {
        while (named.size() > 1 && named.back() == '/')
            named.pop_back();
        if (named.size() > 2 && named.ends_with("/."))
            named.resize(named.size() - 2);
        else
            break;
    }
    const std::size_t slash = named.rfind('/');
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(named)
                                      : std::string_view(named).substr(slash + 1);
    if (last != "." && last != "..")
        return named;
    char* resolved = realpath(named.c_str(), nullptr);
    if (resolved == nullptr)
        return named;
    named = resolved;
    std::free(resolved);
    return named;
}

// Whether name is a temporary folder's, ".kobril-XXXXXX".
bool is_temp_name(std::string_view name) {
    return name.size() == std::strlen(".kobril-XXXXXX") && name.starts_with(".kobril-");
}

// Removes the temporary folders beside target that a run which was killed left: marked as a
// site, and locked by no run (a run holds its own locked until it is done with it).
void remove_left_behind(const std::string& target) {
    const std::string beside = temp_template(target);
    const std::string parent = beside.substr(0, beside.size() - std::strlen(".kobril-XXXXXX"));
    DIR* dir = opendir(parent.empty() ? "." : parent.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> left;
    while (const dirent* entry = readdir(dir)) {
        if (is_temp_name(entry->d_name) && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
            left.push_back(parent + entry->d_name);
    }
    closedir(dir);
    for (const std::string& path : left) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat marker;
        if (fstatat(fd, std::string(SITE_MARKER).c_str(), &marker, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(marker.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            remove_tree(path.c_str());
        close(fd);
    }
}

} // namespace

void remove_tree(const char* path) {
    // Each round goes down from the top to a folder that is not empty yet and empties it; a
    // folder emptied is removed by the round after. A round that removes nothing ends it.
    for (;;) {
        if (rmdir(path) == 0 || errno == ENOENT)
            return;
        if (errno == ENOTDIR) {
            unlink(path);
            return;
        }
        int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            unlink(path);
            return;
        }
        long removed = 0;
        while (fd >= 0)
            fd = empty_folder(fd, removed);
        if (removed == 0 && rmdir(path) != 0)
            return;
    }
}

bool check_site_folder(site_folder& folder, const std::string& given) {
    const std::string path = folder_named(given);
    folder.path = path;
    folder.target = path;
    folder.error = 0;
    folder.refused = false;
    folder.replaces = false;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        folder.error = errno;
        if (errno != ENOENT)
            return false;
        // A new folder: the one it goes in must take it, which is known before any script is
        // read.
        const std::string beside = temp_template(path);
        const std::string parent = beside.substr(0, beside.size() - std::strlen(".kobril-XXXXXX"));
        if (access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) != 0) {
            folder.error = errno;
            return false;
        }
        folder.error = 0;
        return true;
    }
    if (S_ISLNK(info.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            folder.error = errno;
            return false;
        }
        folder.target = resolved;
        std::free(resolved);
        if (stat(folder.target.c_str(), &info) != 0) {
            folder.error = errno;
            return false;
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        folder.error = ENOTDIR;
        return false;
    }
    const int contents = folder_contents(folder.target);
    if (contents < 0) {
        folder.error = errno;
        return false;
    }
    if (contents == 2) {
        folder.refused = true;
        return false;
    }
    folder.replaces = true;
    return true;
}

bool create_site_folder(site_folder& folder) {
    remove_left_behind(folder.target);
    std::string temp = temp_template(folder.target);
    {
        const signals_held held;
        if (mkdtemp(temp.data()) == nullptr) {
            folder.error = errno;
            return false;
        }
        folder.temp_path = std::move(temp);
        tell(folder, folder.temp_path.c_str());
    }
    // Locked before it is marked, and while this run has it: a later run removes only a marked
    // folder that no run holds, what a killed run left.
    folder.lock = open(folder.temp_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.lock < 0 || flock(folder.lock, LOCK_EX | LOCK_NB) != 0) {
        folder.error = errno;
        discard_site_folder(folder);
        return false;
    }
    // The mode a new folder would get, not mkdtemp's 0700.
    const mode_t mask = umask(0);
    umask(mask);
    if (chmod(folder.temp_path.c_str(), 0777 & ~mask) != 0) {
        folder.error = errno;
        discard_site_folder(folder);
        return false;
    }
    const std::string marker = folder.temp_path + "/" + std::string(SITE_MARKER);
    FILE* file = std::fopen(marker.c_str(), "wx");
    const bool written =
        file != nullptr && std::fwrite(SITE_MARKER_TEXT.data(), 1, SITE_MARKER_TEXT.size(), file) ==
                               SITE_MARKER_TEXT.size();
    const int failure = errno;
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        folder.error = failure != 0 ? failure : EIO;
        discard_site_folder(folder);
        return false;
    }
    return true;
}

// The temporary folder put in the target's place: renamed there, or exchanged with the folder
// there, which is left where the temporary folder was.
static bool exchange(site_folder& folder, bool replaces) {
    const signals_held held;
    if (!replaces) {
        if (std::rename(folder.temp_path.c_str(), folder.target.c_str()) != 0) {
            folder.error = errno;
            discard_site_folder(folder);
            return false;
        }
        tell(folder, nullptr);
        folder.temp_path.clear();
        return true;
    }
    // One rename puts the new site in place and the old one where the new one was, which is
    // then removed as the temporary folder it has become.
    if (renameat2(AT_FDCWD, folder.temp_path.c_str(), AT_FDCWD, folder.target.c_str(),
                  RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            folder.error = errno;
            discard_site_folder(folder);
            return false;
        }
        // A file system without the exchange: the old site aside, then the new one in.
        std::string aside = temp_template(folder.target);
        if (mkdtemp(aside.data()) == nullptr) {
            folder.error = errno;
            discard_site_folder(folder);
            return false;
        }
        if (std::rename(folder.target.c_str(), aside.c_str()) != 0) {
            folder.error = errno;
            rmdir(aside.c_str());
            discard_site_folder(folder);
            return false;
        }
        if (std::rename(folder.temp_path.c_str(), folder.target.c_str()) != 0) {
            folder.error = errno;
            std::rename(aside.c_str(), folder.target.c_str());
            discard_site_folder(folder);
            return false;
        }
        folder.temp_path = std::move(aside);
        tell(folder, folder.temp_path.c_str());
    }
    return true;
}

namespace {

struct unlink_job {
    const std::vector<std::string>& files;
    std::atomic<std::size_t> next{0};
};

void* unlink_files(void* job) {
    auto& j = *static_cast<unlink_job*>(job);
    for (std::size_t i; (i = j.next.fetch_add(1)) < j.files.size();)
        ::unlink(j.files[i].c_str());
    return nullptr;
}

// The files of a tree, unlinked on threads threads: a site's old pages are tens of thousands,
// and what unlinking a file costs beyond its folder's lock is paid on every thread at once.
// The threads take none of the signals that remove the temporary folder. What is left, and
// anything this cannot list, goes by remove_tree.
void unlink_on_threads(const std::string& root, int threads) {
    std::vector<std::string> files;
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* entry = readdir(dir)) {
            if (is_dot_name(entry->d_name))
                continue;
            (entry->d_type == DT_DIR ? folders : files).push_back(folder + "/" + entry->d_name);
        }
        closedir(dir);
    }
    unlink_job job{files};
    const std::vector<pthread_t> workers =
        start_unsignalled_threads(threads, 64 * 1024, unlink_files, &job);
    unlink_files(&job);
    for (const pthread_t worker : workers)
        pthread_join(worker, nullptr);
}

} // namespace

bool commit_site_folder(site_folder& folder, int threads) {
    if (folder.temp_path.empty()) {
        folder.error = EBADF;
        return false;
    }
    // What lies there now is looked at again: it may have changed during the run.
    site_folder now;
    if (!check_site_folder(now, folder.path) || now.target != folder.target) {
        folder.refused = now.refused;
        folder.error = now.error != 0 ? now.error : now.refused ? 0 : EEXIST;
        discard_site_folder(folder);
        return false;
    }
    if (!exchange(folder, now.replaces))
        return false;
    // The folder locked is the site now.
    unlock(folder);
    if (folder.temp_path.empty())
        return true;
    // The old site, where the new one was written: removed as the temporary folder it is now.
    if (threads > 1)
        unlink_on_threads(folder.temp_path, threads);
    remove_tree(folder.temp_path.c_str());
    tell(folder, nullptr);
    folder.temp_path.clear();
    return true;
}

void discard_site_folder(site_folder& folder) {
    if (folder.temp_path.empty()) {
        unlock(folder);
        return;
    }
    remove_tree(folder.temp_path.c_str());
    unlock(folder);
    const signals_held held;
    tell(folder, nullptr);
    folder.temp_path.clear();
}

site_folder::~site_folder() { discard_site_folder(*this); }
