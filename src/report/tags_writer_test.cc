// The tags view, written from whole runs over scripts held in memory, and the rules for what a
// tag line can hold.
#include "report/tags_writer.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the program over scripts held in memory and compares the whole tags output with an expected
// text, so a change in order, fields or escapes fails a test. A test adds its scripts to a
// memory_file_system first, then run_tags makes a quiet run in the tags format from the named
// script, expects status 0 and hands back the output. The expected text is put together from
// pseudo_tags, the line built by omitted and the tag lines. The last two tests need no run: they
// feed tables of texts straight to can_be_tag_name and can_be_tag_file.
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

// The 2 in the sorted line promises readers an order that ignores case, which the expected tag
// lines below must keep. The version is spelled out, so these tests fail when the printed version
// changes until this text follows.
const std::string pseudo_tags = "!_TAG_FILE_FORMAT\t2\t//\n"
                                "!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/\n"
                                "!_TAG_PROGRAM_NAME\tkobril\t//\n"
                                "!_TAG_PROGRAM_VERSION\t1.0\t//\n";

// The count line is expected even when nothing was left out, as "0", and stands after the fixed
// pseudo-tags.
std::string omitted(int count) {
    return "!_TAG_KOBRIL_OMITTED\t" + std::to_string(count) +
           "\t/tags left out: a name or file a tag line cannot hold or an editor would expand/\n";
}

// Four definitions and two scripts give six tags. "_" is 0x5F, above "B" (0x42) but below "b"
// (0x62), so folding to lower case instead would put A_b before AB and Ab.
TEST(TagsWriter, TagsEveryScriptAndEveryDefinitionSortedWithoutRegardToCase) {
    memory_file_system fs;
    fs.add_file("Main.sc", "PLAY \"menu\"\n"
                           "PROC Ab()\n"
                           "ENDPROC\n"
                           "PROC A_b()\n"
                           "ENDPROC\n");
    // A redefinition gets its tag too, after the first definition.
    fs.add_file("MENU.SC", "\n"
                           "proc AB()\r\n"
                           "ENDPROC\n"
                           "PROC zz()\n"
                           "ENDPROC\n");
    // Folded to upper case, "_" sorts after the letters: AB and Ab before A_b, as readers
    // search; names that fold alike in byte order.
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "AB\tMENU.SC\t/^proc AB()$/;\"\tp\tline:2\tprocedure:Ab()\n"
                  "Ab\tMain.sc\t/^PROC Ab()$/;\"\tp\tline:2\tprocedure:Ab()\n"
                  "A_b\tMain.sc\t/^PROC A_b()$/;\"\tp\tline:4\tprocedure:A_b()\n"
                  "main\tMain.sc\t1;\"\ts\tscript:main\n"
                  "menu\tMENU.SC\t1;\"\ts\tscript:menu\n"
                  "zz\tMENU.SC\t/^PROC zz()$/;\"\tp\tline:4\tprocedure:Zz()\n",
              run_tags(fs, "main"));
}

// With full names a closed procedure is tagged by its own name, at the line of that name, and
// a long name whole; with the report's, by the word after PROC. The report's name is the field.
TEST(TagsWriter, FullNamesTagClosedProceduresAndWholeNames) {
    memory_file_system fs;
    fs.add_file("main.sc", "PROC Closed\n"
                           "  Secret(x)\n"
                           "ENDPROC\n"
                           "PROC Validatecustomeraddressline1()\n"
                           "ENDPROC\n");
    // Under the report's naming the field is cut to the 23 characters of Validatecustomeraddress,
    // while the tag keeps all 28 that the script has.
    EXPECT_EQ(
        pseudo_tags + omitted(0) +
            "Closed\tmain.sc\t/^PROC Closed$/;\"\tp\tline:1\tprocedure:Closed()\n"
            "main\tmain.sc\t1;\"\ts\tscript:main\n"
            "Validatecustomeraddressline1\tmain.sc\t/^PROC "
            "Validatecustomeraddressline1()$/;\"\tp\tline:4\tprocedure:Validatecustomeraddress()\n",
        run_tags(fs, "main"));
    // Secret now sorts after main where Closed came before it, and the field of the long procedure
    // is no longer cut.
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "main\tmain.sc\t1;\"\ts\tscript:main\n"
                  "Secret\tmain.sc\t/^  Secret(x)$/;\"\tp\tline:2\tprocedure:Secret()\n"
                  "Validatecustomeraddressline1\tmain.sc\t/^PROC "
                  "Validatecustomeraddressline1()$/;\"\tp\tline:4\t"
                  "procedure:Validatecustomeraddressline1()\n",
              run_tags(fs, "main", proc_naming::full));
}

// Two names that differ in their last character are cut to the same procedure field, yet must stay
// two tags, each leading to its own file and line.
TEST(TagsWriter, ProcedureIsTaggedByItsWholeWordAndEachDefinitionByItsLine) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"lib\"\n"
                           "PROC ValidateCustomerAddressLine1(x)\n"
                           "ENDPROC\n");
    // Covers the escapes of a search pattern: "/" and "\" take a backslash, and so do a "^" that
    // opens the line and a "$" that closes it. The "$" between quotes stands inside the line and
    // stays bare. The carriage returns must not reach the pattern.
    fs.add_file("lib.sc", "; the same name, cut alike\r\n"
                          "  PROC validateCustomerAddressLine2() ; /\\ \"$\"\r\n"
                          "ENDPROC\r\n"
                          "^PROC Cost$\r\n");
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "Cost$\tlib.sc\t/^\\^PROC Cost\\$$/;\"\tp\tline:4\tprocedure:Cost$()\n"
                  "lib\tlib.sc\t1;\"\ts\tscript:lib\n"
                  "main\tmain.sc\t1;\"\ts\tscript:main\n"
                  "ValidateCustomerAddressLine1\tmain.sc\t/^PROC "
                  "ValidateCustomerAddressLine1(x)$/;\"\tp\tline:2\t"
                  "procedure:Validatecustomeraddress()\n"
                  "validateCustomerAddressLine2\tlib.sc\t/^  PROC validateCustomerAddressLine2() "
                  "; \\/\\\\ \"$\"$/;\"\tp\tline:2\tprocedure:Validatecustomeraddress()\n",
              run_tags(fs, "main"));
}

TEST(TagsWriter, PatternStopsAtAControlCharacterOrItsLimit) {
    memory_file_system fs;
    // The line is 14 + 200 = 214 bytes long. The expected pattern keeps 96 of them: the first 14
    // and 82 of the x.
    const std::string long_line = "PROC Long() ; " + std::string(200, 'x');
    fs.add_file("main.sc", "PROC Feed() ; \f page\n"
                           "\fPROC Lead()\n"
                           "\tPROC Tab()\t; kept\n" +
                               long_line + "\n");
    // Cut short, a pattern has no "$"; one that would be empty gives way to the line number.
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "Feed\tmain.sc\t/^PROC Feed() ; /;\"\tp\tline:1\tprocedure:Feed()\n" +
                  "Lead\tmain.sc\t2;\"\tp\tline:2\tprocedure:Lead()\n" + "Long\tmain.sc\t/^" +
                  long_line.substr(0, 96) + "/;\"\tp\tline:4\tprocedure:Long()\n" +
                  "main\tmain.sc\t1;\"\ts\tscript:main\n" +
                  "Tab\tmain.sc\t/^\tPROC Tab()\t; kept$/;\"\tp\tline:3\tprocedure:Tab()\n",
              run_tags(fs, "main"));
}

TEST(TagsWriter, ScriptInAFolderIsTaggedByItsFileNamePart) {
    memory_file_system fs;
    // The script itself holds a doubled backslash within its quotes, which names rpts\r062. One
    // name uses a backslash and the other a slash, and both lead into a folder.
    fs.add_file("main.sc", "PLAY \"rpts\\\\r062\"\n"
                           "PLAY \"sub/Menu\"\n");
    // The folder is stored in upper case and asked for in lower case: the file column must show it
    // as stored, or an editor could miss it where case counts.
    fs.add_file("RPTS/r062.sc", "PROC Print()\nENDPROC\n");
    fs.add_file("sub/menu.sc", "");
    // The full name in its field, its backslash doubled as readers decode it.
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "main\tmain.sc\t1;\"\ts\tscript:main\n"
                  "menu\tsub/menu.sc\t1;\"\ts\tscript:sub/menu\n"
                  "Print\tRPTS/r062.sc\t/^PROC Print()$/;\"\tp\tline:1\tprocedure:Print()\n"
                  "r062\tRPTS/r062.sc\t1;\"\ts\tscript:rpts\\\\r062\n",
              run_tags(fs, "main"));
}

// Two folders may each hold a script of the same file-name part: a tag each, as ctags gives
// overloads, in the order of their full names, each with its own file.
TEST(TagsWriter, ScriptsOfOneFileNamePartInTwoFoldersGetATagEach) {
    memory_file_system fs;
    // rpts is played first but old comes first in the output, so the order of equal tags does not
    // follow the order of reading.
    fs.add_file("main.sc", "PLAY \"rpts\\\\r062\"\n"
                           "PLAY \"old\\\\R062\"\n");
    fs.add_file("rpts/r062.sc", "");
    fs.add_file("old/R062.SC", "");
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "main\tmain.sc\t1;\"\ts\tscript:main\n"
                  "r062\told/R062.SC\t1;\"\ts\tscript:old\\\\r062\n"
                  "r062\trpts/r062.sc\t1;\"\ts\tscript:rpts\\\\r062\n",
              run_tags(fs, "main"));
}

TEST(TagsWriter, LeavesOutAndCountsWhatATagLineCannotHoldOrAnEditorWouldExpand) {
    memory_file_system fs;
    // The five left out are the script and the procedure of tab<TAB>x, the same two of pay$x, and
    // the script k[ab]. A script whose name and file both fail counts once. In pay$.sc a "."
    // follows the "$", so no variable name starts there and the tag stays.
    fs.add_file("main.sc", "PLAY \"tab\tx\"\n"
                           "PLAY \"pay$x\"\n"
                           "PLAY \"k[ab]\"\n"
                           "PLAY \"~\\\\menu\"\n"
                           "PLAY \"pay$\"\n");
    fs.add_file("tab\tx.sc", "PROC Tabbed()\nENDPROC\n");
    fs.add_file("pay$x.sc", "PROC Pay()\nENDPROC\n");
    fs.add_file("k[ab].sc", "");
    fs.add_file("~/menu.sc", "PROC Show()\nENDPROC\n");
    fs.add_file("pay$.sc", "");
    // A file that begins with "~" is given from "./", so that it is not taken for a home.
    EXPECT_EQ(pseudo_tags + omitted(5) +
                  "main\tmain.sc\t1;\"\ts\tscript:main\n"
                  "menu\t./~/menu.sc\t1;\"\ts\tscript:~\\\\menu\n"
                  "pay$\tpay$.sc\t1;\"\ts\tscript:pay$\n"
                  "Show\t./~/menu.sc\t/^PROC Show()$/;\"\tp\tline:1\tprocedure:Show()\n",
              run_tags(fs, "main"));
}

TEST(TagsWriter, NamesAndFilesAreBytesAsRead) {
    memory_file_system fs;
    // These bytes are not valid UTF-8. They must come back unchanged in tag, file, pattern and
    // field, since a decoded file name would no longer match the file.
    fs.add_file("main.sc", "PLAY \"\x80t\xe9\"\n");
    fs.add_file("\x80t\xe9.sc", "PROC Init() ; \xe9\xff\n");
    // The tag that begins with 0x80 comes last because bytes compare as unsigned; as signed values
    // they would be negative and sort before Init.
    EXPECT_EQ(pseudo_tags + omitted(0) +
                  "Init\t\x80t\xe9.sc\t/^PROC Init() ; \xe9\xff$/;\"\tp\tline:1\tprocedure:Init()\n"
                  "main\tmain.sc\t1;\"\ts\tscript:main\n" +
                  "\x80t\xe9\t\x80t\xe9.sc\t1;\"\ts\tscript:\x80t\xe9\n",
              run_tags(fs, "main"));
}

// A case ends at its first zero byte, so a text that contains one cannot be put in these tables.
struct text_case {
    const char* text;
    bool fits;
};

// A backslash fails by what follows it: \r, \t, \f and a second backslash are escapes, \m is none,
// and one at the very end is harmless. For \x the value counts too: \x41 fails while \x80 passes.
// A space or "!" matters at the start, not later on.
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
        // EXPECT_EQ lets the loop go on, so one run shows all failing cases, and the trace tells
        // which text each belongs to.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fits, can_be_tag_name(c.text));
    }
    // The length of 3 keeps the zero byte and the "b" after it in the string.
    EXPECT_FALSE(can_be_tag_name(std::string("a\0b", 3)));
}

// "$" fails before a letter, a digit, "_" or "{", and passes before "." or "(". A closing bracket
// or brace alone opens no glob and passes. A leading "~" passes as well, since the tags view puts
// "./" before such a file.
const text_case file_cases[] = {
    {"menu.sc", true},   {"sub/MENU.SC", true}, {"a b.sc", true},   {"menu~1.sc", true},
    {"~menu.sc", true},  {"a\\b.sc", true},     {"\x80.sc", true},  {"pay$.sc", true},
    {"a$.b.sc", true},   {"a$(b).sc", true},    {"st*r.sc", true},  {"q?m.sc", true},
    {"a%b#c.sc", true},  {"a'b.sc", true},      {"a]b}.sc", true},  {"", false},
    {"a\tb.sc", false},  {"a\nb.sc", false},    {"a\rb.sc", false}, {"a$b.sc", false},
    {"a$_.sc", false},   {"a${b}.sc", false},   {"$1.sc", false},   {"a`b`.sc", false},
    {"k[ab].sc", false}, {"a[b.sc", false},     {"b{r}.sc", false}, {"d[x]/y.sc", false},
};

TEST(TagsWriter, TellsWhichFilesCanBeTagFiles) {
    for (const text_case& c : file_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fits, can_be_tag_file(c.text));
    }
}

} // namespace
