// Output files: replaced by a complete view only, never left half written or beside a temporary.
#include "run/output_file.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The names in a folder, sorted, so a temporary file left behind shows.
std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
    return info.st_mode;
}

// Sets the umask for one test and puts the old one back.
struct umask_guard {
    explicit umask_guard(mode_t mask) : old(::umask(mask)) {}
    ~umask_guard() { ::umask(old); }
    umask_guard(const umask_guard&) = delete;
    umask_guard& operator=(const umask_guard&) = delete;
    mode_t old;
};

// Root writes into any folder; to meet a refusal, it acts as nobody for a while.
struct unprivileged {
    unprivileged() : was_root(::geteuid() == 0) {
        if (was_root && ::seteuid(65534) != 0)
            std::abort();
    }
    ~unprivileged() {
        if (was_root && ::seteuid(0) != 0)
            std::abort();
    }
    unprivileged(const unprivileged&) = delete;
    unprivileged& operator=(const unprivileged&) = delete;
    bool was_root;
};

TEST(OutputFile, CommitPutsTheWholeTextInPlaceAndLeavesNothingBeside) {
    scratch_dir dir;
    const std::string path = dir.path + "/report.txt";
    output_file file;
    ASSERT_TRUE(open_output_file(file, path)) << std::strerror(file.error);
    EXPECT_FALSE(std::filesystem::exists(path)); // not before the end
    std::fputs("MODULE CROSS REFERENCE\n", file.stream);
    ASSERT_TRUE(commit_output_file(file)) << std::strerror(file.error);
    EXPECT_EQ("MODULE CROSS REFERENCE\n", read_file(path));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path));
}

TEST(OutputFile, CommitReplacesAnEarlierFile) {
    scratch_dir dir;
    dir.write("report.txt", "earlier\n");
    const std::string path = dir.path + "/report.txt";
    output_file file;
    ASSERT_TRUE(open_output_file(file, path));
    std::fputs("new\n", file.stream);
    ASSERT_TRUE(commit_output_file(file));
    EXPECT_EQ("new\n", read_file(path));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path));
}

TEST(OutputFile, ModeIsWhatANewFileGetsNotThatOfATemporary) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        umask_guard guard(mask);
        scratch_dir dir;
        const std::string path = dir.path + "/report.txt";
        output_file file;
        ASSERT_TRUE(open_output_file(file, path));
        ASSERT_TRUE(commit_output_file(file));
        EXPECT_EQ(0666 & ~mask, mode_of(path) & 07777);
    }
}

TEST(OutputFile, DiscardKeepsTheEarlierFileAndRemovesTheTemporary) {
    scratch_dir dir;
    dir.write("report.txt", "earlier\n");
    const std::string path = dir.path + "/report.txt";
    {
        output_file file;
        ASSERT_TRUE(open_output_file(file, path));
        std::fputs("half a rep", file.stream);
        discard_output_file(file);
    }
    {
        output_file file; // a run that ends without committing
        ASSERT_TRUE(open_output_file(file, path));
        std::fputs("half a rep", file.stream);
    }
    EXPECT_EQ("earlier\n", read_file(path));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path));
}

TEST(OutputFile, FolderThatIsMissingIsRefusedWithItsReason) {
    scratch_dir dir;
    output_file file;
    EXPECT_FALSE(open_output_file(file, dir.path + "/missing/report.txt"));
    EXPECT_EQ(ENOENT, file.error);
    EXPECT_EQ(nullptr, file.stream);
    EXPECT_TRUE(folder_names(dir.path).empty());
}

TEST(OutputFile, FolderThatIsReadOnlyIsRefusedWithItsReason) {
    scratch_dir dir;
    dir.write("ro/report.txt", "earlier\n");
    // nobody must reach the folder to be refused by it, not by the scratch folder above.
    ASSERT_EQ(0, ::chmod(dir.path.c_str(), 0755));
    ASSERT_EQ(0, ::chmod((dir.path + "/ro").c_str(), 0555));
    output_file file;
    {
        unprivileged as_nobody;
        EXPECT_FALSE(open_output_file(file, dir.path + "/ro/report.txt"));
    }
    EXPECT_EQ(EACCES, file.error);
    ASSERT_EQ(0, ::chmod((dir.path + "/ro").c_str(), 0755));
    EXPECT_EQ("earlier\n", read_file(dir.path + "/ro/report.txt"));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path + "/ro"));
}

// The disk fills while the view is written: the descriptor is swapped for /dev/full.
TEST(OutputFile, FailedWriteKeepsTheEarlierFileAndRemovesTheTemporary) {
    scratch_dir dir;
    dir.write("report.txt", "earlier\n");
    const std::string path = dir.path + "/report.txt";
    output_file file;
    ASSERT_TRUE(open_output_file(file, path));
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(file.fd, ::dup2(full, file.fd));
    ::close(full);
    const std::string text(100000, 'x'); // more than stdio holds back
    std::fwrite(text.data(), 1, text.size(), file.stream);
    EXPECT_FALSE(commit_output_file(file));
    EXPECT_EQ(ENOSPC, file.error);
    EXPECT_EQ("earlier\n", read_file(path));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path));
}

// A failure held back in stdio's buffer is found when the stream is closed.
TEST(OutputFile, FailedFinalFlushIsFoundAtCommit) {
    scratch_dir dir;
    const std::string path = dir.path + "/report.txt";
    output_file file;
    ASSERT_TRUE(open_output_file(file, path));
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(file.fd, ::dup2(full, file.fd));
    ::close(full);
    std::fputs("short", file.stream);
    EXPECT_FALSE(commit_output_file(file));
    EXPECT_EQ(ENOSPC, file.error);
    EXPECT_TRUE(folder_names(dir.path).empty());
}

TEST(OutputFile, FolderInTheWayIsRefusedAtOpen) {
    scratch_dir dir;
    std::filesystem::create_directory(dir.path + "/report.txt");
    output_file file;
    EXPECT_FALSE(open_output_file(file, dir.path + "/report.txt"));
    EXPECT_EQ(EISDIR, file.error);
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path));
}

// A rename would put a plain file where the link was; the link's file is replaced instead.
TEST(OutputFile, LinkKeepsPointingAtTheReplacedFile) {
    scratch_dir dir;
    dir.write("real.txt", "earlier\n");
    const std::string link = dir.path + "/report.txt";
    ASSERT_EQ(0, ::symlink("real.txt", link.c_str()));
    output_file file;
    ASSERT_TRUE(open_output_file(file, link));
    std::fputs("new\n", file.stream);
    ASSERT_TRUE(commit_output_file(file));
    EXPECT_TRUE(S_ISLNK(mode_of(link)));
    EXPECT_EQ("new\n", read_file(dir.path + "/real.txt"));
    EXPECT_EQ((std::vector<std::string>{"real.txt", "report.txt"}), folder_names(dir.path));
}

// No rename may replace what a dangling link names: it is written through the link.
TEST(OutputFile, DanglingLinkIsWrittenThrough) {
    scratch_dir dir;
    const std::string link = dir.path + "/report.txt";
    ASSERT_EQ(0, ::symlink("made.txt", link.c_str()));
    output_file file;
    ASSERT_TRUE(open_output_file(file, link));
    std::fputs("new\n", file.stream);
    ASSERT_TRUE(commit_output_file(file));
    EXPECT_TRUE(S_ISLNK(mode_of(link)));
    EXPECT_EQ("new\n", read_file(dir.path + "/made.txt"));
    EXPECT_EQ((std::vector<std::string>{"made.txt", "report.txt"}), folder_names(dir.path));
}

// A device is written in place: /dev/null stays a device, and a write error is still told.
TEST(OutputFile, DeviceIsWrittenInPlace) {
    {
        output_file file;
        ASSERT_TRUE(open_output_file(file, "/dev/null"));
        ASSERT_TRUE(file.in_place); // never a rename over a device
        std::fputs("anything\n", file.stream);
        EXPECT_TRUE(commit_output_file(file));
        EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
    }
    {
        output_file file;
        ASSERT_TRUE(open_output_file(file, "/dev/full"));
        ASSERT_TRUE(file.in_place);
        std::fputs("anything\n", file.stream);
        EXPECT_FALSE(commit_output_file(file));
        EXPECT_EQ(ENOSPC, file.error);
        EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
    }
}

TEST(OutputFile, RelativePathIsTakenFromTheCurrentDirectory) {
    scratch_dir dir;
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    output_file file;
    const bool opened = open_output_file(file, "report.txt");
    if (opened) {
        std::fputs("new\n", file.stream);
        EXPECT_TRUE(commit_output_file(file));
    }
    std::filesystem::current_path(start);
    ASSERT_TRUE(opened);
    EXPECT_EQ("new\n", read_file(dir.path + "/report.txt"));
    EXPECT_EQ(std::vector<std::string>{"report.txt"}, folder_names(dir.path));
}

// The temporary file is ".kobril-" and six letters beside the target, whatever the name, and
// its notice names it exactly while it exists.
TEST(OutputFile, TemporaryIsShortHiddenAndNoticedWhileItExists) {
    const std::string names[] = {"report.txt", std::string(255, 'r')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        scratch_dir dir;
        const std::string path = dir.path + "/" + name;
        for (const bool commit : {true, false}) {
            temp_file_notice notice{nullptr};
            output_file file;
            file.notice = &notice;
            ASSERT_TRUE(open_output_file(file, path)) << std::strerror(file.error);
            const char* told = notice.load();
            ASSERT_NE(nullptr, told);
            EXPECT_EQ(file.temp_path, told);
            const std::string temp = std::filesystem::path(told).filename().string();
            EXPECT_EQ(14u, temp.size());
            EXPECT_EQ(".kobril-", temp.substr(0, 8));
            EXPECT_TRUE(std::filesystem::exists(told));
            if (commit)
                ASSERT_TRUE(commit_output_file(file)) << std::strerror(file.error);
            else
                discard_output_file(file);
            EXPECT_EQ(nullptr, notice.load());
            // The first pass made the file; the second, discarded, keeps it.
            EXPECT_EQ(std::vector<std::string>{name}, folder_names(dir.path));
        }
    }
}

// What the rename would replace is known by device and inode, so a run can refuse to replace
// a file it read; a new file or a device replaces nothing.
TEST(OutputFile, KnowsTheFileItWouldReplace) {
    scratch_dir dir;
    dir.write("real.txt", "earlier\n");
    ASSERT_EQ(0, ::symlink("real.txt", (dir.path + "/link.txt").c_str()));
    struct stat real;
    ASSERT_EQ(0, ::stat((dir.path + "/real.txt").c_str(), &real));
    for (const char* name : {"real.txt", "link.txt"}) {
        SCOPED_TRACE(name);
        output_file file;
        ASSERT_TRUE(open_output_file(file, dir.path + "/" + name));
        EXPECT_TRUE(file.replaces);
        EXPECT_EQ(real.st_dev, file.device);
        EXPECT_EQ(real.st_ino, file.inode);
    }
    for (const std::string& path : {dir.path + "/new.txt", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        output_file file;
        ASSERT_TRUE(open_output_file(file, path));
        EXPECT_FALSE(file.replaces);
    }
}

} // namespace
