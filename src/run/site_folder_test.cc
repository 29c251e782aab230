// The site's folder: what it may replace, that it is replaced whole or not at all, and that no
// temporary folder is left, on real folders under a scratch directory.
#include "run/site_folder.h"

#include "report/site_writer.h"
#include "run/site_output.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Every name in a folder, recursively, relative to it.
std::set<std::string> tree_of(const std::string& path) {
    std::set<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(path, ignored);
         it != fs::recursive_directory_iterator(); ++it)
        names.insert(fs::relative(it->path(), path).string());
    return names;
}

// The names in folder that a run left behind it.
std::set<std::string> temporaries(const std::string& folder) {
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".kobril-"))
            left.insert(name);
    }
    return left;
}

// Writes the site of the scripts in fs into dir as the run does; returns the exit status.
int write_site_of(memory_file_system& files, const std::string& dir, std::string& err) {
    run_options options;
    options.first_script = "main";
    options.quiet = true;
    options.format = view_format::site;
    cross_reference xref;
    const run_outcome analyzed = run_in_process(files, options, xref);
    EXPECT_EQ(0, analyzed.status);
    captured_stream out, errors;
    diagnostics d;
    d.out = out.stream;
    d.err = errors.stream;
    site_folder folder;
    int status = 1;
    if (!check_site_folder(folder, dir)) {
        if (folder.refused)
            say_site_refused(d, dir);
        else
            say_output_unwritable(d, dir, folder.error);
    } else {
        status = write_site(d, xref, files, folder, 3);
    }
    err = errors.text();
    return status;
}

memory_file_system small_application() {
    memory_file_system files;
    files.add_file("main.sc", "PLAY \"menu\"\nPROC A()\nENDPROC\n");
    files.add_file("menu.sc", "A()\n");
    files.add_file("spare.sc", "; never played\n");
    return files;
}

TEST(SiteFolder, ANewFolderGetsTheWholeSite) {
    scratch_dir scratch;
    memory_file_system files = small_application();
    std::string err;
    ASSERT_EQ(0, write_site_of(files, scratch.path + "/site", err)) << err;
    EXPECT_EQ((std::set<std::string>{".kobril-site", "index.html", "site.css", "site.js", "src",
                                     "src/main.sc.html", "src/menu.sc.html", "src/spare.sc.html"}),
              tree_of(scratch.path + "/site"));
    EXPECT_EQ(std::set<std::string>{}, temporaries(scratch.path));
    EXPECT_NE(std::string::npos,
              read_file(scratch.path + "/site/src/spare.sc.html").find("Unused"));
}

TEST(SiteFolder, ASiteOrAnEmptyFolderIsReplacedWhole) {
    for (const bool empty : {false, true}) {
        scratch_dir scratch;
        const std::string dir = scratch.path + "/site";
        fs::create_directory(dir);
        if (!empty) {
            scratch.write("site/.kobril-site", "");
            scratch.write("site/src/old.sc.html", "old");
        }
        memory_file_system files = small_application();
        std::string err;
        ASSERT_EQ(0, write_site_of(files, dir, err)) << err;
        EXPECT_FALSE(fs::exists(dir + "/src/old.sc.html"));
        EXPECT_TRUE(fs::exists(dir + "/src/menu.sc.html"));
        EXPECT_EQ(std::set<std::string>{}, temporaries(scratch.path));
    }
}

TEST(SiteFolder, WhatIsNoSiteIsRefusedAndKept) {
    scratch_dir scratch;
    scratch.write("mine/notes.txt", "keep");
    scratch.write("file", "keep");
    scratch.write("marked/.kobril-site/inside", ""); // a marker that is a folder is none
    memory_file_system files = small_application();
    std::string err;
    EXPECT_EQ(1, write_site_of(files, scratch.path + "/mine", err));
    EXPECT_EQ("kobril: cannot write " + scratch.path +
                  "/mine: a folder that is neither empty nor a site kobril wrote\n",
              err);
    EXPECT_EQ(1, write_site_of(files, scratch.path + "/file", err));
    EXPECT_EQ("kobril: cannot write " + scratch.path + "/file: Not a directory\n", err);
    EXPECT_EQ(1, write_site_of(files, scratch.path + "/marked", err));
    EXPECT_EQ(1, write_site_of(files, scratch.path + "/no/such/site", err));
    EXPECT_EQ("kobril: cannot write " + scratch.path + "/no/such/site: No such file or directory\n",
              err);
    EXPECT_EQ("keep", read_file(scratch.path + "/mine/notes.txt"));
    EXPECT_EQ("keep", read_file(scratch.path + "/file"));
    EXPECT_EQ(std::set<std::string>{}, temporaries(scratch.path));
}

TEST(SiteFolder, AFailedWriteKeepsTheEarlierSite) {
    scratch_dir scratch;
    const std::string dir = scratch.path + "/site";
    memory_file_system files = small_application();
    std::string err;
    ASSERT_EQ(0, write_site_of(files, dir, err)) << err;
    const std::set<std::string> before = tree_of(dir);
    const std::string page = read_file(dir + "/src/menu.sc.html");
    // A file size limit that the index cannot fit: the write fails, and nothing changes.
    struct rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &limit));
    const struct rlimit small = {4096, limit.rlim_max};
    files.add_file("menu.sc", "A()\nPLAY \"other\"\n");
    files.add_file("other.sc", std::string(20000, 'x'));
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const int status = write_site_of(files, dir, err);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(1, status);
    EXPECT_EQ("kobril: cannot write " + dir + ": File too large\n", err);
    EXPECT_EQ(before, tree_of(dir));
    EXPECT_EQ(page, read_file(dir + "/src/menu.sc.html"));
    EXPECT_EQ(std::set<std::string>{}, temporaries(scratch.path));
}

TEST(SiteFolder, RemovingATreeGoesDeepAndFollowsNoLink) {
    scratch_dir scratch;
    scratch.write("outside/kept", "kept");
    std::string deep = "tree";
    for (int i = 0; i < 400; ++i)
        deep += "/d";
    scratch.write(deep + "/leaf", "x");
    scratch.write("tree/many/" + std::string(200, 'n'), "");
    for (int i = 0; i < 2000; ++i)
        scratch.write("tree/many/" + std::to_string(i), "");
    fs::create_directory_symlink(scratch.path + "/outside", scratch.path + "/tree/link");
    remove_tree((scratch.path + "/tree").c_str());
    EXPECT_FALSE(fs::exists(scratch.path + "/tree"));
    EXPECT_EQ("kept", read_file(scratch.path + "/outside/kept"));
    remove_tree((scratch.path + "/outside/kept").c_str()); // a file alone
    EXPECT_FALSE(fs::exists(scratch.path + "/outside/kept"));
}

// The folder a site is written to, however it is named, and the pages' names, however long.
TEST(SiteFolder, NamesAndFoldersAsGiven) {
    const std::string long_name(243, 'x');
    struct row {
        const char* what;
        std::string output; // relative to the scratch folder, which the run is started in
        bool long_script;   // main plays a script of a 243-character name
    };
    const row rows[] = {
        {"a folder", "site", false},
        {"a folder and a slash", "site/", false},
        {"a folder and a dot", "site/.", false},
        {"a folder and dots", "site/././", false},
        {"a long script's page", "site", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scratch_dir scratch;
        fs::create_directory(scratch.path + "/site");
        memory_file_system files = small_application();
        if (r.long_script) {
            files.add_file("main.sc", "PLAY \"" + long_name + "\"\n");
            files.add_file(long_name + ".sc", "; a long name\n");
        }
        // Left by killed runs: marked, or not; one still held by a run; things not folders.
        scratch.write(".kobril-killed/.kobril-site", "");
        scratch.write(".kobril-killed/src/old.sc.html", "old");
        scratch.write(".kobril-nomark/notes", "keep");
        scratch.write(".kobril-locked/.kobril-site", "");
        scratch.write(".kobril-file00", "keep");
        scratch.write(".kobril-other-name/.kobril-site", "");
        const int held = open((scratch.path + "/.kobril-locked").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_LE(0, held);
        ASSERT_EQ(0, flock(held, LOCK_EX));
        const std::string cwd = fs::current_path().string();
        fs::current_path(scratch.path);
        std::string err;
        const int status = write_site_of(files, r.output, err);
        fs::current_path(cwd);
        close(held);
        ASSERT_EQ(0, status) << err;
        const std::set<std::string> pages = tree_of(scratch.path + "/site");
        EXPECT_TRUE(pages.contains("index.html"));
        EXPECT_TRUE(pages.contains("src/menu.sc.html"));
        std::size_t long_pages = 0;
        for (const std::string& page : pages) {
            if (page.starts_with("src/") && fs::is_regular_file(scratch.path + "/site/" + page)) {
                EXPECT_TRUE(page.ends_with(".html")) << page;
                EXPECT_GE(250u, fs::path(page).filename().string().size()) << page;
                long_pages += page.starts_with("src/xxxxxxxx") ? 1 : 0;
            }
        }
        EXPECT_EQ(r.long_script ? 1u : 0u, long_pages);
        // What killed runs left goes, marked and held by no run; nothing else does.
        const std::set<std::string> expected_left{".kobril-nomark", ".kobril-locked",
                                                  ".kobril-file00", ".kobril-other-name"};
        EXPECT_EQ(expected_left, temporaries(scratch.path));
        EXPECT_EQ("keep", read_file(scratch.path + "/.kobril-nomark/notes"));
    }
}

// "." is the folder the run is started in: the site goes there, its temporary folder beside it.
TEST(SiteFolder, TheCurrentFolderTakesASite) {
    scratch_dir scratch;
    fs::create_directory(scratch.path + "/site");
    memory_file_system files = small_application();
    const std::string cwd = fs::current_path().string();
    fs::current_path(scratch.path + "/site");
    std::string err;
    const int status = write_site_of(files, ".", err);
    // The folder the run was in is the old one, removed: a shell would be there now.
    fs::current_path(scratch.path + "/site");
    const int again = status == 0 ? write_site_of(files, "./.", err) : 1;
    fs::current_path(cwd);
    ASSERT_EQ(0, status) << err;
    ASSERT_EQ(0, again) << err;
    EXPECT_TRUE(fs::exists(scratch.path + "/site/src/menu.sc.html"));
    EXPECT_EQ(std::set<std::string>{}, temporaries(scratch.path));
    EXPECT_EQ(std::set<std::string>{".kobril-site"}, temporaries(scratch.path + "/site"));
}

} // namespace
