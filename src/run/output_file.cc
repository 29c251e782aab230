// A file written whole or not at all: a temporary file beside it, renamed over it at the end.
#include "run/output_file.h"

#include "common/worker_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Every write goes straight to the descriptor, so the first failure and its errno are kept
// here rather than guessed from errno long after.
static ssize_t write_through(void* cookie, const char* data, std::size_t size) {
    output_file& file = *static_cast<output_file*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file.fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (file.error == 0)
                file.error = n < 0 ? errno : EIO;
            return 0; // stdio's sign of a failed write; it sets the stream's error flag
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

static int close_through(void* cookie) {
    output_file& file = *static_cast<output_file*>(cookie);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
        if (file.error == 0)
            file.error = errno;
        return -1;
    }
    return 0;
}

// The mode open(2) would give a new file: umask can only be read by setting it.
static mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// "dir/.kobril-XXXXXX" beside "dir/name": hidden, so no listing of the folder counts it, and
// short, so any name the folder takes leaves room for it.
static std::string temp_template(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + ".kobril-XXXXXX";
}

signals_held::signals_held() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : TEMP_FILE_SIGNALS)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before);
}

signals_held::~signals_held() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

std::vector<pthread_t> start_unsignalled_threads(int threads, std::size_t stack,
                                                 void* (*start)(void*), void* arg) {
    std::vector<pthread_t> workers;
    if (threads > 1) {
        const signals_held held;
        start_threads(workers, threads, stack, start, arg);
    }
    return workers;
}

static void tell(output_file& file, const char* name) {
    if (file.notice != nullptr)
        file.notice->store(name);
}

// The file a rename may replace: path, or the regular file its link names. False for what
// a rename must not replace: a device, a pipe, a folder, a dangling link.
static bool find_target(const std::string& path, std::string& target) {
    target = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return true; // a new file, or a folder missing on the way, which mkstemp will tell
    if (S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr)
            return false;
        target = resolved;
        std::free(resolved);
        if (::stat(target.c_str(), &info) != 0)
            return false;
    }
    return S_ISREG(info.st_mode);
}

// What the rename would replace, so that a run can tell the file among those it reads.
static void identify_target(output_file& file) {
    struct stat info;
    file.replaces = !file.in_place && ::stat(file.target.c_str(), &info) == 0;
    if (file.replaces) {
        file.device = info.st_dev;
        file.inode = info.st_ino;
    }
}

static bool open_descriptor(output_file& file, const std::string& path) {
    if (file.in_place) {
        file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file.fd < 0) {
            file.error = errno;
            return false;
        }
        return true;
    }
    file.temp_path = temp_template(file.target);
    const signals_held held;
    file.fd = ::mkstemp(file.temp_path.data());
    if (file.fd < 0) {
        file.error = errno;
        file.temp_path.clear();
        return false;
    }
    tell(file, file.temp_path.c_str());
    if (::fchmod(file.fd, new_file_mode()) != 0) {
        file.error = errno;
        return false;
    }
    return true;
}

bool open_output_file(output_file& file, const std::string& path) {
    file.path = path;
    file.error = 0;
    file.in_place = !find_target(path, file.target);
    identify_target(file);
    if (!open_descriptor(file, path)) {
        discard_output_file(file);
        return false;
    }
    file.stream = ::fopencookie(&file, "w", {nullptr, write_through, nullptr, close_through});
    if (file.stream == nullptr) {
        file.error = errno;
        discard_output_file(file);
        return false;
    }
    return true;
}

// Closes the stream, or the bare descriptor when the stream never opened.
static void close_output(output_file& file) {
    if (file.stream != nullptr) {
        if (std::fclose(file.stream) != 0 && file.error == 0)
            file.error = EIO;
        file.stream = nullptr;
    }
    if (file.fd >= 0) {
        ::close(file.fd);
        file.fd = -1;
    }
}

bool commit_output_file(output_file& file) {
    if (file.stream == nullptr) {
        file.error = EBADF; // never opened, or committed already
        return false;
    }
    close_output(file);
    if (file.error == 0 && !file.in_place) {
        const signals_held held;
        if (std::rename(file.temp_path.c_str(), file.target.c_str()) == 0) {
            tell(file, nullptr);
            file.temp_path.clear();
        } else {
            file.error = errno;
        }
    }
    if (file.error != 0) {
        discard_output_file(file);
        return false;
    }
    return true;
}

void discard_output_file(output_file& file) {
    close_output(file);
    if (file.temp_path.empty())
        return;
    const signals_held held;
    ::unlink(file.temp_path.c_str());
    tell(file, nullptr);
    file.temp_path.clear();
}

output_file::~output_file() { discard_output_file(*this); }
