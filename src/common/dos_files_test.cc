// DOS paths resolved on a file system: one held in memory, or a scratch folder on disk.
#include "common/dos_files.h"

#include "testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The drive prefix sets the start to 2, and every later separator moves it to just past itself.
// For "c:\app\x.sc" it goes 2, 3, 7. A path that ends in a separator gives its own length, so the
// name part is empty: "lib\" gives 4.
TEST(DosNameStart, SkipsDriveAndDirectories) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"main.sc", 0}, {"..\\main", 3}, {"../app/main.sc", 7},
        {"a\\b/c", 4},  {"c:x.sc", 2},   {"c:\\app\\x.sc", 7},
        {"lib\\", 4},   {"\\", 1},       {"/main.sc", 1},
        {"", 0},        {".sc", 0},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(want, dos_name_start(path)) << path;
}

TEST(ScriptFileName, AppendsTheExtension) {
    EXPECT_EQ("main.sc", script_file_name("main"));
    EXPECT_EQ("..\\lib\\Menu.sc", script_file_name("..\\lib\\Menu"));
    // The name is not looked at, so an empty one still gets the extension.
    EXPECT_EQ(".sc", script_file_name(""));
}

// The search for a dot begins at dos_name_start, which is why dots in folder names survive. In
// "sub.d/x.y.sc" the name starts at 6 and its first dot is at 7, which leaves "sub.d/x". In
// ".\menu" the only dot comes before the name, so nothing is cut.
TEST(CutAtDot, CutsAtTheFirstDotOfTheFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"main.sc", "main"},
        {"MAIN.SC", "MAIN"}, // not lowercased
        {"main", "main"},
        {"..\\main", "..\\main"},
        {".\\menu", ".\\menu"},
        {"../app/main.sc", "../app/main"},
        {"..\\lib\\menu.sc", "..\\lib\\menu"},
        {"sub.d\\menu", "sub.d\\menu"},
        {"sub.d/x.y.sc", "sub.d/x"},
        {"a.b.sc", "a"},
        {"c:x.sc", "c:x"},
        {"c:\\app.d\\menu.sc", "c:\\app.d\\menu"},
        {".sc", ""},
        {"lib\\.sc", "lib\\"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        // cut_at_dot edits its argument in place, so it gets a copy and the table's entry stays
        // whole for the failure message.
        std::string text = in;
        cut_at_dot(text);
        EXPECT_EQ(want, text) << in;
    }
}

// What find_dos_path answers for path: its POSIX path, or "(none)".
std::string found(dos_files& files, std::string_view path) {
    const auto& posix = find_dos_path(files, path);
    return posix ? *posix : "(none)";
}

// The paths are those the file system was asked for, so they can be compared as text.
class DosFilesInMemory : public ::testing::Test {
  protected:
    // Declared before files, which keeps a reference to it: members are built in this order and
    // destroyed in reverse. A folder's listing is kept from the first lookup that needs it, so a
    // test has to add its files before it looks anything up there.
    memory_file_system fs;
    dos_files files{fs};
};

TEST_F(DosFilesInMemory, FindsAnExactPath) {
    fs.add_file("main.sc", "x");
    EXPECT_EQ("main.sc", found(files, "main.sc"));
}

// The answer takes its spelling from the listings, not from the path asked for. A "." component is
// copied without a listing, hence "./SUB/Menu.SC", while the empty component between two
// separators is dropped.
TEST_F(DosFilesInMemory, MatchesEachComponentWithoutRegardToCase) {
    fs.add_file("SUB/Menu.SC", "x");
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"sub\\menu.sc", "SUB/Menu.SC"},      {"SUB\\MENU.SC", "SUB/Menu.SC"},
        {"Sub/Menu.sc", "SUB/Menu.SC"},       {"sub/menu.sc", "SUB/Menu.SC"},
        {".\\sub\\menu.sc", "./SUB/Menu.SC"}, {"sub\\\\menu.sc", "SUB/Menu.SC"},
    };
    for (const auto& [path, want] : cases)
        EXPECT_EQ(want, found(files, path)) << path;
}

TEST_F(DosFilesInMemory, ExactNamePreferredOverOneDifferingInCase) {
    fs.add_file("Menu.sc", "upper");
    fs.add_file("menu.sc", "lower");
    EXPECT_EQ("Menu.sc", found(files, "Menu.sc"));
    EXPECT_EQ("menu.sc", found(files, "menu.sc"));
    // Reading both files shows that each spelling leads to its own contents, not just to the right
    // name.
    std::string text, file;
    EXPECT_EQ(read_status::read, read_dos_file(files, "Menu.sc", text, file));
    EXPECT_EQ("upper", text);
    EXPECT_EQ(read_status::read, read_dos_file(files, "menu.sc", text, file));
    EXPECT_EQ("lower", text);
}

// Neither exact: the choice among names that differ only in case is fixed, not listing order.
TEST(DosFiles, NoExactNameTakesTheFirstInByteOrder) {
    // Upper-case letters sort before lower-case ones in bytes, so "MENU.SC" precedes "Menu.sc" at
    // the second letter. Adding the files in both orders covers both branches of the folded index:
    // the first entry kept, and the first entry replaced by a smaller name.
    for (const bool upper_first : {true, false}) {
        SCOPED_TRACE(upper_first);
        memory_file_system fs;
        fs.add_file(upper_first ? "MENU.SC" : "Menu.sc", "");
        fs.add_file(upper_first ? "Menu.sc" : "MENU.SC", "");
        dos_files files(fs);
        EXPECT_EQ("MENU.SC", found(files, "menu.sc"));
        EXPECT_EQ("MENU.SC", found(files, "mEnU.sC"));
    }
}

TEST_F(DosFilesInMemory, FindsADirectory) {
    fs.add_folder("Lib");
    EXPECT_EQ("Lib", found(files, "lib"));
    EXPECT_EQ("Lib", found(files, "LIB"));
    // A trailing separator ends the walk without another component, so the answer carries no
    // slash.
    EXPECT_EQ("Lib", found(files, "lib\\"));
}

TEST_F(DosFilesInMemory, DriveQualifiedPathNamesNothing) {
    // Even a file whose name looks like one.
    fs.add_file("c:main.sc", "x");
    // This file is here to catch a lookup that merely drops the drive and searches for the rest.
    fs.add_file("main.sc", "x");
    for (const char* path : {"c:main.sc", "C:main.sc", "c:\\main.sc", "z:/main.sc"})
        EXPECT_EQ("(none)", found(files, path)) << path;
}

// Names are compared whole, so neither "menu.s" nor "menu.scx" matches "menu.sc". In a folder that
// can be listed, a name found in neither index ends the search; in one that cannot, the name is
// added as written and kind_of decides.
TEST_F(DosFilesInMemory, MissingComponentNamesNothing) {
    fs.add_file("sub/menu.sc", "x");
    fs.add_file("main.sc", "x");
    for (const char* path : {"nosub\\menu.sc", "sub\\nosuch.sc", "main.sc\\menu.sc", "sub\\menu.s",
                             "sub\\menu.scx", ""})
        EXPECT_EQ("(none)", found(files, path)) << path;
}

TEST_F(DosFilesInMemory, PathWithZeroByteNamesNothing) {
    fs.add_file("main.sc", "x");
    // The explicit length keeps the zero byte in the view: seven characters and the NUL make 8.
    // Built from the literal alone, the view would stop at the NUL and name main.sc, which exists.
    EXPECT_EQ("(none)", found(files, std::string_view("main.sc\0", 8)));
    EXPECT_EQ("(none)", found(files, std::string_view("main.sc\0.bak", 12)));
    // Both strings start out filled to show that a refused path clears them and leaves nothing of
    // an earlier read.
    std::string text = "old", file = "old";
    EXPECT_EQ(read_status::unopened,
              read_dos_file(files, std::string_view("main.sc\0", 8), text, file));
    EXPECT_EQ("", text);
    EXPECT_EQ("", file);
}

TEST_F(DosFilesInMemory, ReadsAFileInAnyCaseAsDosText) {
    // The literal is split because a hex escape takes in all hex digits that follow, and the "a"
    // and "f" of "after" are such digits. The text ends at the 0x1A byte, and CR LF becomes a
    // single LF.
    fs.add_file("Main.SC", "PLAY \"menu\"\r\nx\x1A"
                           "after");
    std::string text, file;
    EXPECT_EQ(read_status::read, read_dos_file(files, "main.sc", text, file));
    EXPECT_EQ("PLAY \"menu\"\nx", text);
    EXPECT_EQ("Main.SC", file); // as found on disk
}

TEST_F(DosFilesInMemory, ReadRefusesWhatIsNoRegularFile) {
    fs.add_folder("dir.sc");
    fs.add_other("con.sc");
    // The first two paths are found and then refused by read_file; the other two have no answer
    // from find_dos_path, so read_file is not called for them.
    for (const char* path : {"dir.sc", "CON.SC", "nosuch.sc", "c:dir.sc"}) {
        SCOPED_TRACE(path);
        std::string text = "old", file;
        EXPECT_EQ(read_status::unopened, read_dos_file(files, path, text, file));
        EXPECT_EQ("", text);
    }
}

TEST_F(DosFilesInMemory, FailedReadKeepsTheBytesBeforeIt) {
    // The last argument makes the read fail after these bytes. read_dos_file converts the text
    // whatever the status, so a caller gets usable partial text and must check the status to know
    // that it is partial.
    fs.add_file("main.sc", "PLAY \"a\"\r\n", true);
    std::string text, file;
    EXPECT_EQ(read_status::failed, read_dos_file(files, "MAIN.SC", text, file));
    EXPECT_EQ("PLAY \"a\"\n", text);
    EXPECT_EQ("main.sc", file);
}

TEST_F(DosFilesInMemory, ListsAFolderInItsOwnOrder) {
    fs.add_file("b.sc", "");
    fs.add_folder("Sub");
    fs.add_file("A.SC", "");
    fs.add_file("Sub/x.sc", "");
    // This takes a POSIX folder path and does no case matching; "." is the key that resolve uses
    // for the starting folder too. Only one level is listed, so Sub/x.sc is not among the entries.
    const auto& entries = directory_entries(files, ".");
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("b.sc", entries[0].name);
    EXPECT_EQ(entry_kind::file, entries[0].kind);
    EXPECT_EQ("Sub", entries[1].name);
    EXPECT_EQ(entry_kind::directory, entries[1].kind);
    EXPECT_EQ("A.SC", entries[2].name);
    EXPECT_TRUE(directory_entries(files, "nosuch").empty());
    EXPECT_TRUE(directory_entries(files, "b.sc").empty());
}

// A file system that counts what it is asked.
struct counting_file_system final : file_system {
    bool list_folder(const std::string& path, std::vector<directory_entry>& entries) override {
        ++listings;
        return inner.list_folder(path, entries);
    }
    entry_kind kind_of(const std::string& path) override {
        ++kinds;
        return inner.kind_of(path);
    }
    read_status read_file(const std::string& path, std::string& bytes) override {
        ++reads;
        return inner.read_file(path, bytes);
    }
    bool current_directory_known() override { return true; }

    memory_file_system inner;
    int listings = 0;
    int kinds = 0;
    int reads = 0;
};

TEST(DosFiles, AnswersAndListingsAreKept) {
    counting_file_system fs;
    fs.inner.add_file("SUB/Menu.sc", "one");
    dos_files files(fs);
    const std::optional<std::string>& first = find_dos_path(files, "sub\\menu.sc");
    ASSERT_TRUE(first);
    EXPECT_EQ(2, fs.listings); // "." and "SUB"
    // Taken as a baseline: kind_of is asked only when a listing leaves the last component's kind
    // unknown.
    const int kinds = fs.kinds;

    // What changes on disk afterwards is not seen: the answers are the run's.
    fs.inner.files.clear();
    fs.inner.entries.clear();
    fs.inner.add_file("new.sc", "");
    // Comparing addresses shows that the kept object itself is handed out, not an equal answer
    // worked out again.
    EXPECT_EQ(&first, &find_dos_path(files, "sub\\menu.sc"));
    EXPECT_EQ("SUB/Menu.sc", *first);
    EXPECT_EQ("(none)", found(files, "new.sc"));            // "." was listed already
    // Answers are kept by the exact text of the path, so this spelling is resolved afresh, but
    // from the listings made before the files were cleared.
    EXPECT_EQ("SUB/Menu.sc", found(files, "SUB\\MENU.SC")); // another path, the same listings
    EXPECT_EQ(2, fs.listings);
    EXPECT_EQ(kinds, fs.kinds);
    EXPECT_EQ(0, fs.reads);

    // Answers handed out stay where they are while many more are added.
    for (int i = 0; i < 1000; ++i)
        find_dos_path(files, "nosuch" + std::to_string(i) + ".sc");
    // A thousand new answers over 16 shards come to about 62 a shard, enough to move elements in a
    // container that reallocates. The deque keeps the reference valid.
    EXPECT_EQ(&first, &find_dos_path(files, "sub\\menu.sc"));
    EXPECT_EQ("SUB/Menu.sc", *first);
    EXPECT_EQ(2, fs.listings);
}

// Threads that ask for the same paths at once get one answer for each, kept once, and the
// answer one thread alone would get; each folder is listed once.
TEST(DosFiles, ManyThreadsShareEachAnswer) {
    counting_file_system fs;
    for (int i = 0; i < 50; ++i)
        fs.inner.add_file((i % 2 == 0 ? "lib/S" : "s") + std::to_string(i) + ".sc", "");
    // Everything here depends on i % 60 alone, since 60 is divisible by 2 and 3: 240 indexes give
    // 60 different paths, each asked for four times. Remainders 50 to 59 have no file. For i = 0
    // the path is "LIB\S0.SC", found as lib/S0.sc; for i = 52 it is "LIB\s52.SC", found nowhere.
    const auto path = [](int i) {
        // Found in either case, or missing, in the folder and below it.
        const std::string name = (i % 3 == 0 ? "S" : "s") + std::to_string(i % 60) + ".SC";
        return (i % 2 == 0 ? "LIB\\" : "") + name;
    };
    dos_files alone_files(fs);
    std::vector<std::optional<std::string>> alone;
    for (int i = 0; i < 240; ++i)
        alone.push_back(find_dos_path(alone_files, path(i)));
    const int listings = fs.listings;

    // A second dos_files starts with nothing kept, so the threads must list the folders again, and
    // the shared counter should end at exactly twice the baseline.
    dos_files files(fs);
    constexpr int THREADS = 8;
    // Sized before any thread starts; each thread then appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<const std::optional<std::string>*>> answers(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            // 7 and 240 share no factor, so each thread visits all 240 indexes once, in an order
            // shifted by its number: thread 0 begins 0, 7, 14 and thread 1 begins 31, 38, 45.
            for (int k = 0; k < 240; ++k)
                answers[t].push_back(&find_dos_path(files, path((k * 7 + t * 31) % 240)));
        });
    }
    // The answers and the counter are read below without a lock, which is sound only once all
    // threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(2 * listings, fs.listings);
    for (int t = 0; t < THREADS; ++t) {
        for (int k = 0; k < 240; ++k) {
            const int i = (k * 7 + t * 31) % 240;
            // Two threads may resolve the same path at once; the later one finds the first answer
            // kept and drops its own, so all of them hold the same address.
            EXPECT_EQ(&find_dos_path(files, path(i)), answers[t][k]) << path(i);
            EXPECT_EQ(alone[i], *answers[t][k]) << path(i);
        }
    }
}

TEST(DosFiles, EachRunLearnsItsOwnFileSystem) {
    memory_file_system one, two;
    one.add_file("menu.sc", "");
    two.add_file("MENU.SC", "");
    dos_files first(one), second(two);
    EXPECT_EQ("menu.sc", found(first, "Menu.sc"));
    EXPECT_EQ("MENU.SC", found(second, "Menu.sc"));
    EXPECT_EQ("(none)", found(second, "other.sc"));
}

// On disk: what a file system held in memory cannot show, links and pipes.
class DosFilesOnDisk : public ::testing::Test {
  protected:
    // True when path resolves to the same file system object as posix, both below the folder.
    ::testing::AssertionResult names(std::string_view path, const std::string& posix) {
        const auto& answer = find_dos_path(files, path);
        if (!answer)
            return ::testing::AssertionFailure() << path << " not found";
        // Compares the objects themselves, following links, so a link counts as its target and
        // different spellings of one path agree.
        if (!std::filesystem::equivalent(below(*answer), below(posix)))
            return ::testing::AssertionFailure() << path << " found as " << *answer;
        return ::testing::AssertionSuccess();
    }
    // Relative answers are relative to the scratch folder, not to the test process's current
    // directory, so they need the prefix before the standard library can use them.
    std::string below(const std::string& path) const {
        return !path.empty() && path[0] == '/' ? path : dir.path + "/" + path;
    }

    // The order matters: fs is built from dir.path and files refers to fs, so the folder is made
    // first and destroyed last.
    scratch_dir dir;
    real_file_system fs{dir.path};
    dos_files files{fs};
};

TEST_F(DosFilesOnDisk, MatchesEachComponentWithoutRegardToCase) {
    dir.write("SUB/Menu.SC", "x");
    for (const char* path :
         {"sub\\menu.sc", "SUB\\MENU.SC", "Sub/Menu.sc", "sub/menu.sc", ".\\sub\\menu.sc"})
        EXPECT_TRUE(names(path, "SUB/Menu.SC"));
    EXPECT_EQ("SUB/Menu.SC", found(files, "sub\\menu.sc"));
}

TEST_F(DosFilesOnDisk, FollowsParentAndAbsoluteComponents) {
    dir.write("App/Lib/Tools.sc", "x");
    std::filesystem::create_directory(dir.path + "/other");
    EXPECT_TRUE(names("other\\..\\app\\lib\\tools.sc", "App/Lib/Tools.sc"));
    // ".." is copied as written and not folded into the component before it. The folder other is
    // therefore part of the answer and has to exist.
    EXPECT_EQ("other/../App/Lib/Tools.sc", found(files, "other\\..\\app\\lib\\tools.sc"));
    // An absolute path is not taken from the root.
    EXPECT_TRUE(names(dir.path + "\\APP\\lib\\TOOLS.SC", "App/Lib/Tools.sc"));
    EXPECT_EQ(dir.path + "/App/Lib/Tools.sc", found(files, dir.path + "/APP/lib/TOOLS.SC"));

    // As if the run had started in other.
    real_file_system other_fs(dir.path + "/other");
    dos_files other(other_fs);
    EXPECT_EQ("../App/Lib/Tools.sc", found(other, "..\\app\\LIB\\tools.sc"));
    EXPECT_EQ("(none)", found(other, "app\\lib\\tools.sc"));
}

TEST_F(DosFilesOnDisk, FindsADirectory) {
    std::filesystem::create_directory(dir.path + "/Lib");
    EXPECT_TRUE(names("lib", "Lib"));
    EXPECT_TRUE(names("LIB", "Lib"));
}

TEST_F(DosFilesOnDisk, DriveQualifiedPathNamesNothing) {
    dir.write("c:main.sc", "x");
    dir.write("main.sc", "x");
    for (const char* path : {"c:main.sc", "C:main.sc", "c:\\main.sc", "z:/main.sc"})
        EXPECT_EQ("(none)", found(files, path)) << path;
}

TEST_F(DosFilesOnDisk, DanglingLinkNamesNothing) {
    // The folder's listing does contain gone.sc, so the name matches; it is kind_of, asked because
    // a link's kind is left unknown, that finds nothing behind it.
    ASSERT_EQ(0, symlink("nowhere.sc", (dir.path + "/gone.sc").c_str()));
    EXPECT_EQ("(none)", found(files, "gone.sc"));
    EXPECT_EQ("(none)", found(files, "GONE.SC"));
    std::string text, file;
    EXPECT_EQ(read_status::unopened, read_dos_file(files, "gone.sc", text, file));
}

TEST_F(DosFilesOnDisk, LinkToAFileIsFollowed) {
    dir.write("real.sc", "text\r\n");
    ASSERT_EQ(0, symlink("real.sc", (dir.path + "/Link.sc").c_str()));
    EXPECT_TRUE(names("link.sc", "real.sc"));
    std::string text, file;
    EXPECT_EQ(read_status::read, read_dos_file(files, "LINK.SC", text, file));
    EXPECT_EQ("text\n", text);
    EXPECT_EQ("Link.sc", file); // the link's name, as found
}

TEST_F(DosFilesOnDisk, LinkToAFolderIsFollowed) {
    dir.write("Real/Menu.sc", "x");
    ASSERT_EQ(0, symlink("Real", (dir.path + "/Lib").c_str()));
    // The link is listed like a folder, and the answer keeps the link's name instead of the
    // target's.
    EXPECT_EQ("Lib/Menu.sc", found(files, "lib\\menu.sc"));
}

TEST_F(DosFilesOnDisk, ReadsARegularFileInAnyCase) {
    dir.write("Main.SC", "PLAY \"menu\"\r\n");
    std::string text, file;
    EXPECT_EQ(read_status::read, read_dos_file(files, "main.sc", text, file));
    EXPECT_EQ("PLAY \"menu\"\n", text);
    EXPECT_EQ("Main.SC", file);
}

TEST_F(DosFilesOnDisk, ReadRefusesWhatIsNoRegularFile) {
    std::filesystem::create_directory(dir.path + "/dir.sc");
    EXPECT_TRUE(names("DIR.SC", "dir.sc")); // found, but not read
    for (const char* path : {"dir.sc", "nosuch.sc", "c:dir.sc"}) {
        SCOPED_TRACE(path);
        std::string text = "old", file;
        EXPECT_EQ(read_status::unopened, read_dos_file(files, path, text, file));
        EXPECT_EQ("", text);
    }
}

TEST_F(DosFilesOnDisk, ReadRefusesAFifo) {
    const std::string pipe = dir.path + "/pipe.sc";
    // The owner may read and write the pipe, so permissions cannot be what makes the read refuse
    // it.
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    // Holding the other end open keeps a faulty open from blocking the test: it would succeed.
    const int writer = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ("pipe.sc", found(files, "PIPE.SC")); // found, but not read
    std::string text, file;
    EXPECT_EQ(read_status::unopened, read_dos_file(files, "PIPE.SC", text, file));
    EXPECT_EQ("", text);
    close(writer);
}

} // namespace
