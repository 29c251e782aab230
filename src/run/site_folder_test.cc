// The site's folder: what it may replace, that it is replaced whole or not at all, and that no
// temporary folder is left, on real folders under a scratch directory.
#include "run/site_folder.h"

#include "report/site_writer.h"
#include "run/site_output.h"
#include "testing.h"

#include <gtest/gtest.h>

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

} // namespace
