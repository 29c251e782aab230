// DOS paths resolved on a POSIX file system.
#include "common/dos_path.h"

#include "testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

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

class DosPath : public ::testing::Test {
  protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { reset_state(); } // later tests start from defaults too

    // True when path resolves to the same file system object as posix.
    static ::testing::AssertionResult names(std::string_view path, const std::string& posix) {
        const auto found = find_dos_path(path);
        if (!found)
            return ::testing::AssertionFailure() << path << " not found";
        if (!std::filesystem::equivalent(*found, posix))
            return ::testing::AssertionFailure() << path << " found as " << *found;
        return ::testing::AssertionSuccess();
    }

    scratch_dir dir;
};

TEST_F(DosPath, FindsAnExactPath) {
    write_file("main.sc", "x");
    EXPECT_TRUE(names("main.sc", "main.sc"));
}

TEST_F(DosPath, MatchesEachComponentWithoutRegardToCase) {
    write_file("SUB/Menu.SC", "x");
    for (const char* path :
         {"sub\\menu.sc", "SUB\\MENU.SC", "Sub/Menu.sc", "sub/menu.sc", ".\\sub\\menu.sc"})
        EXPECT_TRUE(names(path, "SUB/Menu.SC"));
}

TEST_F(DosPath, ExactNamePreferredOverOneDifferingInCase) {
    write_file("Menu.sc", "upper");
    write_file("menu.sc", "lower");
    const auto upper = find_dos_path("Menu.sc");
    const auto lower = find_dos_path("menu.sc");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ("upper", read_file(*upper));
    EXPECT_EQ("lower", read_file(*lower));
}

TEST_F(DosPath, FollowsParentAndAbsoluteComponents) {
    write_file("App/Lib/Tools.sc", "x");
    std::filesystem::create_directory("other");
    EXPECT_TRUE(names("other\\..\\app\\lib\\tools.sc", "App/Lib/Tools.sc"));
    EXPECT_TRUE(names(dir.path + "\\APP\\lib\\TOOLS.SC", "App/Lib/Tools.sc"));
    std::filesystem::current_path("other");
    EXPECT_TRUE(names("..\\app\\LIB\\tools.sc", "../App/Lib/Tools.sc"));
}

TEST_F(DosPath, FindsADirectory) {
    std::filesystem::create_directory("Lib");
    EXPECT_TRUE(names("lib", "Lib"));
    EXPECT_TRUE(names("LIB", "Lib"));
}

TEST_F(DosPath, DriveQualifiedPathNamesNothing) {
    // Even a POSIX file whose name looks like one.
    write_file("c:main.sc", "x");
    write_file("main.sc", "x");
    for (const char* path : {"c:main.sc", "C:main.sc", "c:\\main.sc", "z:/main.sc"})
        EXPECT_FALSE(find_dos_path(path)) << path;
}

TEST_F(DosPath, MissingComponentNamesNothing) {
    write_file("sub/menu.sc", "x");
    write_file("main.sc", "x");
    for (const char* path : {"nosub\\menu.sc", "sub\\nosuch.sc", "main.sc\\menu.sc", "sub\\menu.s",
                             "sub\\menu.scx", ""})
        EXPECT_FALSE(find_dos_path(path)) << path;
}

TEST_F(DosPath, PathWithZeroByteNamesNothing) {
    write_file("main.sc", "x");
    EXPECT_FALSE(find_dos_path(std::string_view("main.sc\0", 8)));
    EXPECT_FALSE(find_dos_path(std::string_view("main.sc\0.bak", 12)));
    EXPECT_FALSE(open_dos_file(std::string_view("main.sc\0", 8)));
}

TEST_F(DosPath, DanglingLinkNamesNothing) {
    ASSERT_EQ(0, symlink("nowhere.sc", "gone.sc"));
    EXPECT_FALSE(find_dos_path("gone.sc"));
    EXPECT_FALSE(find_dos_path("GONE.SC"));
    EXPECT_EQ(nullptr, open_dos_file("gone.sc"));
}

TEST_F(DosPath, LinkToAFileIsFollowed) {
    write_file("real.sc", "text");
    ASSERT_EQ(0, symlink("real.sc", "Link.sc"));
    EXPECT_TRUE(names("link.sc", "real.sc"));
}

TEST_F(DosPath, OpensARegularFileInAnyCase) {
    write_file("Main.SC", "PLAY \"menu\"\r\n");
    FILE* file = open_dos_file("main.sc");
    ASSERT_NE(nullptr, file);
    char text[32] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ("PLAY \"menu\"\r\n", std::string(text, n)); // bytes as they are
}

TEST_F(DosPath, OpenRefusesWhatIsNoRegularFile) {
    std::filesystem::create_directory("dir.sc");
    EXPECT_EQ(nullptr, open_dos_file("dir.sc"));
    EXPECT_EQ(nullptr, open_dos_file("nosuch.sc"));
    EXPECT_EQ(nullptr, open_dos_file("c:dir.sc"));
}

TEST_F(DosPath, OpenRefusesAFifo) {
    ASSERT_EQ(0, mkfifo("pipe.sc", 0600));
    // Holding the other end open keeps a faulty open from blocking the test: it would succeed.
    const int writer = open("pipe.sc", O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    FILE* file = open_dos_file("PIPE.SC");
    EXPECT_EQ(nullptr, file);
    if (file != nullptr)
        std::fclose(file);
    close(writer);
}

} // namespace
