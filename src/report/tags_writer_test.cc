// The tags view, written from whole runs over scripts held in memory, and the rules for what a
// tag line can hold.
#include "report/tags_writer.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string run_tags(memory_file_system& fs, const std::string& first,
                     proc_naming naming = proc_naming::report) {
    run_options options;
    options.first_script = first;
    options.naming = naming;
    options.quiet = true;
    options.format = view_format::tags;
    const run_outcome outcome = run_in_process(fs, options);
    EXPECT_EQ(0, outcome.status) << outcome.out;
    return outcome.out;
}

const std::string pseudo_tags = "!_TAG_FILE_FORMAT\t2\t//\n"
                                "!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/\n"
                                "!_TAG_PROGRAM_NAME\tkobril\t//\n"
                                "!_TAG_PROGRAM_VERSION\t1.0\t//\n";

std::string omitted(int count) {
    return "!_TAG_KOBRIL_OMITTED\t" + std::to_string(count) +
           "\t/tags left out: a name or file a tag line cannot hold/\n";
}

TEST(TagsWriter, TagsEveryScriptAndEveryDefinitionSortedWithoutRegardToCase) {
    memory_file_system fs;
    fs.add_file("Main.sc", "PLAY \"menu\"\n"
                           "PROC Ab()\n"
                           "ENDPROC\n"
                           "PROC A_b()\n"
                           "ENDPROC\n");
    // A redefinition gets its tag too, after the first definition.
    fs.add_file("MENU.SC", "\n"
                           "PROC Ab()\n"
                           "ENDPROC\n"
                           "PROC zz()\n"
                           "ENDPROC\n");
    // Folded to upper case, "_" sorts after the letters: Ab before A_b, as readers search.
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "Ab\tMain.sc\t2;\"\tp\n"
                  "Ab\tMENU.SC\t2;\"\tp\n"
                  "A_b\tMain.sc\t4;\"\tp\n"
                  "main\tMain.sc\t1;\"\ts\n"
                  "menu\tMENU.SC\t1;\"\ts\n"
                  "Zz\tMENU.SC\t4;\"\tp\n",
              run_tags(fs, "main"));
}

// With full names a closed procedure is tagged by its own name, at the line of that name, and
// a long name whole. The names are written as they are tagged.
TEST(TagsWriter, FullNamesTagClosedProceduresAndWholeNames) {
    memory_file_system fs;
    fs.add_file("main.sc", "PROC Closed\n"
                           "  Secret(x)\n"
                           "ENDPROC\n"
                           "PROC Validatecustomeraddressline1()\n"
                           "ENDPROC\n");
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "Closed\tmain.sc\t1;\"\tp\n"
                  "main\tmain.sc\t1;\"\ts\n"
                  "Validatecustomeraddress\tmain.sc\t4;\"\tp\n",
              run_tags(fs, "main"));
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "main\tmain.sc\t1;\"\ts\n"
                  "Secret\tmain.sc\t2;\"\tp\n"
                  "Validatecustomeraddressline1\tmain.sc\t4;\"\tp\n",
              run_tags(fs, "main", proc_naming::full));
}

TEST(TagsWriter, LeavesOutAndCountsWhatATagLineCannotHold) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"sub\\\\report\"\n"
                           "PLAY \"pay$\"\n"
                           "PLAY \"sub\\\\menu\"\n");
    fs.add_file("sub/report.sc", "PROC Print()\nENDPROC\n");
    fs.add_file("pay$.sc", "PROC Pay()\nENDPROC\n");
    fs.add_file("sub/menu.sc", "PROC Show()\nENDPROC\n");
    // sub\report would be read with a carriage return; pay$.sc and its procedure have a file
    // an editor would expand.
    EXPECT_EQ(pseudo_tags + omitted(3) +
                  "main\tmain.sc\t1;\"\ts\n"
                  "Print\tsub/report.sc\t1;\"\tp\n"
                  "Show\tsub/menu.sc\t1;\"\tp\n"
                  "sub\\menu\tsub/menu.sc\t1;\"\ts\n",
              run_tags(fs, "main"));
}

TEST(TagsWriter, NamesAndFilesAreBytesAsRead) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"\x80t\xe9\"\n");
    fs.add_file("\x80t\xe9.sc", "");
    EXPECT_EQ(pseudo_tags + omitted(0) + "main\tmain.sc\t1;\"\ts\n" +
                  "\x80t\xe9\t\x80t\xe9.sc\t1;\"\ts\n",
              run_tags(fs, "main"));
}

struct text_case {
    const char* text;
    bool fits;
};

const text_case name_cases[] = {
    {"Init", true},    {"sub\\menu", true},    {"a b", true},
    {"x\\x80", true},  {"\x80\xff", true},     {"", false},
    {"a\tb", false},   {"a\nb", false},        {"a\rb", false},
    {"a\x01", false},  {"a\x7f", false},       {" lead", false},
    {"!bang", false},  {"sub\\report", false}, {"a\\tb", false},
    {"a\\\\b", false}, {"a\\x41", false},      {"a\\f", false},
    {"a\\", true},     {"a!", true},
};

TEST(TagsWriter, TellsWhichNamesCanBeTags) {
    for (const text_case& c : name_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fits, can_be_tag_name(c.text));
    }
    EXPECT_FALSE(can_be_tag_name(std::string("a\0b", 3)));
}

const text_case file_cases[] = {
    {"menu.sc", true},  {"sub/MENU.SC", true}, {"a b.sc", true},  {"menu~1.sc", true},
    {"a\\b.sc", true},  {"\x80.sc", true},     {"", false},       {"a\tb.sc", false},
    {"a\nb.sc", false}, {"a\rb.sc", false},    {"a$b.sc", false}, {"a`b`.sc", false},
};

TEST(TagsWriter, TellsWhichFilesCanBeTagFiles) {
    for (const text_case& c : file_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fits, can_be_tag_file(c.text));
    }
}

} // namespace
