// The POSIX file system, over a scratch folder taken as its root.
#include "common/file_system.h"

#include "testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

// Runs real_file_system against real files, links and pipes. Each test gets a fresh fixture, whose
// scratch folder is also the root of fs: entries are made under dir.path and then asked for by
// relative path, so a root applied wrongly shows as a missing entry. Pipes are read on a second
// thread, because a read that blocks would otherwise hang the whole test program.
class RealFileSystem : public ::testing::Test {
  protected:
    // Sorted because list_folder keeps the order of the system, which differs between file
    // systems. Names compare by byte, so capitals come first: "Sub" before "main.sc". The check is
    // an EXPECT since an ASSERT cannot be used in a function that returns a value.
    std::vector<directory_entry> listed(const std::string& path) {
        std::vector<directory_entry> entries;
        EXPECT_TRUE(fs.list_folder(path, entries)) << path;
        std::sort(
            entries.begin(), entries.end(),
            [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
        return entries;
    }
    // The target is stored as written and resolved from the folder of the link, so "a.sc" means
    // the file beside it. It need not exist, which is how the dangling links are made.
    void make_link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(0, symlink(target.c_str(), (dir.path + "/" + name).c_str())) << name;
    }
    void make_fifo(const std::string& name) const {
        ASSERT_EQ(0, mkfifo((dir.path + "/" + name).c_str(), 0600)) << name;
    }

    // Must stay above fs: members are initialized in the order they are declared, and fs takes its
    // root from dir.path.
    scratch_dir dir;
    real_file_system fs{dir.path};
};

TEST(RealFileSystemRoot, EndsInOneSlash) {
    // An empty root stays empty: with a slash added, every relative path would start at "/".
    EXPECT_EQ("", real_file_system().root);
    EXPECT_EQ("/tmp/app/", real_file_system("/tmp/app").root);
    EXPECT_EQ("/tmp/app/", real_file_system("/tmp/app/").root);
    EXPECT_EQ("app/", real_file_system("app").root);
}

TEST(RealFileSystemRoot, WithoutRootRelativePathsAreTheCurrentDirectory) {
    real_file_system fs;
    EXPECT_EQ(entry_kind::directory, fs.kind_of("."));
    EXPECT_TRUE(fs.current_directory_known());
}

TEST_F(RealFileSystem, RelativePathsAreTakenFromTheRoot) {
    dir.write("main.sc", "main");
    dir.write("Sub/menu.sc", "menu");
    EXPECT_EQ(entry_kind::file, fs.kind_of("main.sc"));
    EXPECT_EQ(entry_kind::file, fs.kind_of("./main.sc"));
    EXPECT_EQ(entry_kind::directory, fs.kind_of("Sub"));
    EXPECT_EQ(entry_kind::directory, fs.kind_of("."));
    EXPECT_EQ(entry_kind::file, fs.kind_of("Sub/../main.sc"));
    // The name goes to stat as written, so this line needs a file system that tells case apart.
    EXPECT_EQ(entry_kind::none, fs.kind_of("sub"));
    std::string bytes;
    EXPECT_EQ(read_status::read, fs.read_file("Sub/menu.sc", bytes));
    EXPECT_EQ("menu", bytes);

    const auto entries = listed(".");
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Sub", entries[0].name);
    EXPECT_EQ("main.sc", entries[1].name);
}

TEST_F(RealFileSystem, AbsolutePathsAreNotTakenFromTheRoot) {
    dir.write("main.sc", "main");
    dir.write("Sub/menu.sc", "menu");
    real_file_system sub(dir.path + "/Sub");
    // The name becomes Sub/main.sc under the scratch folder, which does not exist; the file itself
    // lies one level up.
    EXPECT_EQ(entry_kind::none, sub.kind_of("main.sc"));
    EXPECT_EQ(entry_kind::file, sub.kind_of("menu.sc"));
    EXPECT_EQ(entry_kind::file, sub.kind_of("../main.sc"));
    EXPECT_EQ(entry_kind::file, sub.kind_of(dir.path + "/main.sc"));
    std::string bytes;
    EXPECT_EQ(read_status::read, sub.read_file(dir.path + "/main.sc", bytes));
    EXPECT_EQ("main", bytes);
    std::vector<directory_entry> entries;
    EXPECT_TRUE(sub.list_folder(dir.path, entries));
    EXPECT_EQ(2u, entries.size());
}

TEST_F(RealFileSystem, ListsEntriesWithoutDotAndDotDot) {
    dir.write("a.sc", "");
    dir.write("Lib/b.sc", "");
    make_link("a.sc", "link.sc");
    make_fifo("pipe");
    const auto entries = listed(".");
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("Lib", entries[0].name);
    EXPECT_EQ("a.sc", entries[1].name);
    EXPECT_EQ("link.sc", entries[2].name);
    EXPECT_EQ("pipe", entries[3].name);
    // A file system that does not type its entries says unknown for every one of them.
    EXPECT_TRUE(entries[0].kind == entry_kind::directory || entries[0].kind == entry_kind::unknown);
    EXPECT_TRUE(entries[1].kind == entry_kind::file || entries[1].kind == entry_kind::unknown);
    // A link and a pipe are left to kind_of.
    EXPECT_EQ(entry_kind::unknown, entries[2].kind);
    EXPECT_EQ(entry_kind::unknown, entries[3].kind);

    EXPECT_EQ(1u, listed("Lib").size());
    // The system resolves the "..", so this lists the scratch folder again with its four entries.
    EXPECT_EQ(4u, listed("Lib/..").size());
}

TEST_F(RealFileSystem, ListingFailsForWhatIsNoFolder) {
    dir.write("a.sc", "");
    std::vector<directory_entry> entries;
    EXPECT_FALSE(fs.list_folder("nosuch", entries));
    // opendir refuses a regular file, and list_folder returns before it adds anything to entries.
    EXPECT_FALSE(fs.list_folder("a.sc", entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(RealFileSystem, KindOfFollowsLinks) {
    dir.write("a.sc", "");
    dir.write("Lib/b.sc", "");
    make_link("a.sc", "file-link");
    make_link("Lib", "dir-link");
    make_link("nowhere", "dangling");
    make_link("file-link", "link-to-link");
    make_fifo("pipe");
    EXPECT_EQ(entry_kind::file, fs.kind_of("file-link"));
    EXPECT_EQ(entry_kind::file, fs.kind_of("link-to-link"));
    EXPECT_EQ(entry_kind::directory, fs.kind_of("dir-link"));
    EXPECT_EQ(entry_kind::file, fs.kind_of("dir-link/b.sc"));
    // The link itself exists, but stat goes on to its target and fails there.
    EXPECT_EQ(entry_kind::none, fs.kind_of("dangling"));
    EXPECT_EQ(entry_kind::other, fs.kind_of("pipe"));
    EXPECT_EQ(entry_kind::none, fs.kind_of("nosuch"));
    // A file used as a folder makes stat fail too; kind_of answers none for any failure, not just
    // for a missing name.
    EXPECT_EQ(entry_kind::none, fs.kind_of("a.sc/x"));
}

TEST_F(RealFileSystem, ReadsAFileWholeByteForByte) {
    // The length is given so that the zero byte inside does not end the string. It counts 18
    // characters and the closing zero of the literal, so the file ends in a zero byte as well.
    std::string bytes_on_disk("CR LF\r\nzero\0byte\r\xff", 19);
    dir.write("a.sc", bytes_on_disk);
    std::string bytes;
    EXPECT_EQ(read_status::read, fs.read_file("a.sc", bytes));
    EXPECT_EQ(bytes_on_disk, bytes);

    // Larger than any first guess, and read through a link.
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "line " + std::to_string(i) + "\r\n";
    dir.write("big.sc", big);
    make_link("big.sc", "big-link.sc");
    // The size hint comes from fstat on the opened file, so it is the size of the target and not
    // that of the link.
    EXPECT_EQ(read_status::read, fs.read_file("big-link.sc", bytes));
    EXPECT_EQ(big, bytes);

    dir.write("empty.sc", "");
    // bytes still holds the big text here. A size of 0 never counts as reached, so the loop ends
    // on a read that gives nothing, and the last resize empties the string.
    EXPECT_EQ(read_status::read, fs.read_file("empty.sc", bytes));
    EXPECT_EQ("", bytes);
}

TEST_F(RealFileSystem, ReadReusesTheStringForAShorterFile) {
    dir.write("a.sc", "abc");
    // Longer than the 4096 bytes read_file asks for at least, so the string is not grown; the read
    // brings 3 bytes and the rest must be cut off.
    std::string bytes(100000, 'x');
    EXPECT_EQ(read_status::read, fs.read_file("a.sc", bytes));
    EXPECT_EQ("abc", bytes);
}

TEST_F(RealFileSystem, ReadStopsAtCtrlZ) {
    // What follows the Ctrl-Z is no part of the text, and is not needed from the file.
    std::string tail(1 << 20, 'x');
    dir.write("a.sc", "ab\r\n\x1A" + tail);
    std::string bytes;
    EXPECT_EQ(read_status::read, fs.read_file("a.sc", bytes));
    // read_file stops reading at a Ctrl-Z but does not cut there, so bytes of the tail from the
    // same read may follow. Only the first 5 bytes and the size of the whole file as upper limit
    // are certain.
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ("ab\r\n\x1A", bytes.substr(0, 5));
    EXPECT_LE(bytes.size(), tail.size() + 5);
}

TEST_F(RealFileSystem, ReadRefusesMissingFilesAndDirectories) {
    std::filesystem::create_directory(dir.path + "/dir.sc");
    make_link("dir.sc", "dir-link.sc");
    make_link("nowhere", "dangling.sc");
    // The missing file and the dangling link fail in open. A directory can be opened for reading
    // and is refused only by the check of its mode.
    for (const char* path : {"nosuch.sc", "dir.sc", "dir-link.sc", "dangling.sc", "."}) {
        SCOPED_TRACE(path);
        // Old contents show that a refused read also clears the string.
        std::string bytes = "old";
        EXPECT_EQ(read_status::unopened, fs.read_file(path, bytes));
        EXPECT_EQ("", bytes);
    }
}

// Reads path on another thread. A read still waiting after a while is a failure; every writer's
// end is then closed, the test's own included, so that it finishes.
void expect_refused_without_blocking(real_file_system& fs, const std::string& path,
                                     const std::string& posix, int& held_writer) {
    // The async policy forces a thread: a deferred call would run only inside get, where no time
    // limit applies.
    auto reading = std::async(std::launch::async, [&fs, path] {
        std::string bytes = "old";
        const read_status status = fs.read_file(path, bytes);
        return std::make_pair(status, bytes);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << path << ": the read blocked";
        if (held_writer >= 0)
            close(held_writer);
        // Passed by reference so that the caller sees the descriptor is gone and does not close it
        // twice.
        held_writer = -1;
        // A reader waiting in open takes this writer, and then reads an end of file.
        const int writer = open(posix.c_str(), O_WRONLY | O_NONBLOCK);
        // Without a reader on the pipe the non-blocking open fails, and there is nothing to close.
        if (writer >= 0)
            close(writer);
    }
    const auto [status, bytes] = reading.get();
    EXPECT_EQ(read_status::unopened, status);
    EXPECT_EQ("", bytes);
}

TEST_F(RealFileSystem, ReadRefusesAFifoWithoutAWriter) {
    // A blocking open would wait for a writer that never comes.
    make_fifo("pipe.sc");
    int no_writer = -1;
    expect_refused_without_blocking(fs, "pipe.sc", dir.path + "/pipe.sc", no_writer);
}

TEST_F(RealFileSystem, ReadRefusesAFifoWhoseWriterWritesNothing) {
    // The open succeeds; a read would wait for bytes that never come.
    make_fifo("pipe.sc");
    const std::string posix = dir.path + "/pipe.sc";
    // Opened for both directions, since a non-blocking open for writing alone fails while the pipe
    // has no reader. It stays open during both reads below.
    int writer = open(posix.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    make_link("pipe.sc", "pipe-link.sc");
    expect_refused_without_blocking(fs, "pipe.sc", posix, writer);
    expect_refused_without_blocking(fs, "pipe-link.sc", posix, writer);
    // Already -1 if a blocked read made the helper close it.
    if (writer >= 0)
        close(writer);
}

TEST_F(RealFileSystem, CurrentDirectoryIsKnown) { EXPECT_TRUE(fs.current_directory_known()); }

} // namespace
