// The site's pages, written from whole runs over scripts held in memory: where each page lies,
// what a line shows, and where every link leads.
#include "report/site_writer.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Holds one test's input and its result. A test adds scripts to fs and calls analyze, which fills
// xref; plan_site then makes the pages from xref and unused_files. A site_plan keeps a reference
// to xref, so the site_run must outlive every plan made from it.
struct site_run {
    memory_file_system fs;
    cross_reference xref;
    // Set by hand: analyze neither reads nor fills it, and it goes only to plan_site, which takes
    // it in the order of the model's unused scripts.
    std::vector<std::string> unused_files;
};

// Runs main over the run's files; the model's dead code is marked, as for a site.
void analyze(site_run& run) {
    run_options options;
    options.first_script = "main";
    options.quiet = true;
    options.format = view_format::html;
    const run_outcome outcome = run_in_process(run.fs, options, run.xref);
    // A failed ASSERT returns from analyze alone, so the test itself goes on, with whatever xref
    // then holds.
    ASSERT_EQ(0, outcome.status) << outcome.out << outcome.err;
}

// Every page measured, then the one of file written.
std::string page_of(site_run& run, const std::string& file) {
    // Planned afresh on each call, so pages of two files taken from one run share nothing but the
    // model.
    site_plan plan = plan_site(run.xref, run.unused_files);
    // Kept by page number, since a page is written from the same text it was measured from, and
    // writing has to wait until every page is measured: a link into another page needs that page's
    // line numbers.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
        std::string text;
        run.fs.read_file(plan.pages[i].file, text);
        measure_page(plan, i, text);
        texts.push_back(std::move(text));
    }
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
        if (plan.pages[i].file != file)
            continue;
        captured_stream page;
        {
            // The inner block ends out's life before the stream is read, so anything its
            // destructor still writes is in the text returned.
            output out(page.stream);
            write_source_page(plan, i, texts[i], true, out);
        }
        return page.text();
    }
    // ASSERT needs a void function; here the failure is recorded and an empty page handed back.
    ADD_FAILURE() << "no page of " << file;
    return "";
}

// The markup of line n, from its <p to the next line's.
std::string line_of(const std::string& page, int n) {
    const std::string start = "<p id=L" + std::to_string(n);
    std::size_t at = page.find(start + ">");
    if (at == std::string::npos)
        at = page.find(start + " ");
    // No failure is raised here, so a test can ask for a line that should not exist. A check that
    // some text is absent also passes on this marker, so pair it with one for text that is
    // present.
    if (at == std::string::npos)
        return "<no line " + std::to_string(n) + ">";
    const std::size_t end = page.find("<p id=L", at + 1);
    // The last line has no next <p and ends at </main> instead.
    return page.substr(at, (end == std::string::npos ? page.find("</main>", at) : end) - at);
}

TEST(SiteWriter, PagesLieAsTheScriptsDo) {
    site_run run;
    run.fs.add_file("main.sc", "PLAY \"forms\\\\Cust\"\nPLAY \"_x\"\nPLAY \"..\\\\up\"\n");
    run.fs.add_file("forms/CUST.SC", "");
    run.fs.add_file("_x.sc", "");
    run.fs.add_file("other.sc", "");
    run.fs.add_file("Sp ace#%.sc", "");
    run.unused_files = {"other.sc", "Sp ace#%.sc"};
    analyze(run);
    const site_plan plan = plan_site(run.xref, run.unused_files);
    std::vector<std::string> paths;
    std::vector<std::string> hrefs;
    for (const site_page& page : plan.pages) {
        paths.push_back(page.path);
        hrefs.push_back(page.href);
    }
    EXPECT_EQ(
        (std::vector<std::string>{"src/__x.sc.html", "src/forms/CUST.SC.html", "src/main.sc.html",
                                  "src/other.sc.html", "src/Sp ace#%.sc.html"}),
        paths);
    // Only the href is escaped: space, # and % become %20, %23 and %25, while the path keeps them
    // as they are.
    EXPECT_EQ("src/Sp%20ace%23%25.sc.html", hrefs.back());
    EXPECT_EQ((std::vector<std::string>{"src", "src/forms"}), plan.folders);
}

TEST(SiteWriter, ALineShowsItsTextDecodedAndClassed) {
    site_run run;
    run.fs.add_file("main.sc", "; caf\x82 <b>&amp;\r\n"
                               "x = \"a\x01\x7f\"\tABS(1) ; \"</p>\"\n"
                               "\tTEXT\n"
                               "  PLAY \"no\"\n"
                               "ENDTEXT\n"
                               "y=1\rz\n");
    analyze(run);
    const std::string page = page_of(run, "main.sc");
    EXPECT_EQ("<p id=L1><a href=#L1>1</a><i>; caf\u00e9 &lt;b&gt;&amp;amp;</i>\n",
              line_of(page, 1));
    // Tabs run to the next multiple of 8. The text before this one fills columns 0 to 8, each
    // control byte showing as one character, so 7 spaces lead to column 16. The quotes after the
    // semicolon belong to the comment and open no string.
    EXPECT_EQ("<p id=L2><a href=#L2>2</a>x = <q>\"a\u2401\u2421\"</q>       <em>ABS</em>(1) <i>; "
              "\"&lt;/p&gt;\"</i>\n",
              line_of(page, 2));
    EXPECT_EQ("<p id=L3><a href=#L3>3</a>        <b>TEXT</b>\n", line_of(page, 3));
    // Between TEXT and ENDTEXT nothing is classed or linked, not even a PLAY with a literal.
    EXPECT_EQ("<p id=L4><a href=#L4>4</a><samp>  PLAY \"no\"</samp>\n", line_of(page, 4));
    EXPECT_EQ("<p id=L6><a href=#L6>6</a>y=1\u240dz\n", line_of(page, 6));
    EXPECT_EQ("<no line 7>", line_of(page, 7));
}

TEST(SiteWriter, CallsAndLiteralsLinkWhereTheyLead) {
    site_run run;
    run.fs.add_file("main.sc", "PROC Once()\nENDPROC\n"
                               "Once() Twice() Nowhere()\n"
                               "PLAY \"lib\\\\tools\" PLAY \"gone\"\n"
                               "READLIB \"main\"\n");
    run.fs.add_file("lib/tools.sc", "PROC Twice()\nENDPROC\nPROC Twice()\nENDPROC\nOnce()\n");
    analyze(run);
    const std::string main = page_of(run, "main.sc");
    EXPECT_NE(std::string::npos, line_of(main, 3).find("<a href=#L1>Once</a>()"));
    // Twice has two definitions, so the link goes to its entry in the index rather than to either
    // line; Once, with a single one, links straight to it.
    EXPECT_NE(std::string::npos,
              line_of(main, 3).find("<a href=../index.html#proc-Twice>Twice</a>"));
    EXPECT_NE(std::string::npos,
              line_of(main, 3).find("<a href=../index.html#unresolved-proc-Nowhere>Nowhere</a>"));
    EXPECT_NE(std::string::npos,
              line_of(main, 4).find("<a href=lib/tools.sc.html><q>\"lib\\\\tools\"</q></a>"))
        << line_of(main, 4);
    EXPECT_NE(std::string::npos,
              line_of(main, 4).find("<a href=../index.html#unresolved-script-gone><q>"));
    // A script that names itself links to the top of its own page.
    EXPECT_NE(std::string::npos, line_of(main, 5).find("<a href=#><q>\"main\"</q></a>"));
    // The PROC line: its callers, here and in the other page, linked to their lines.
    const std::string proc = line_of(main, 1);
    EXPECT_NE(std::string::npos, proc.find("class=\"f\""));
    EXPECT_NE(std::string::npos, proc.find("<dfn>Once</dfn>"));
    EXPECT_NE(std::string::npos, proc.find("<a href=#L3>main:3</a>"));
    EXPECT_NE(std::string::npos, proc.find("<a href=lib/tools.sc.html#L5>lib\\tools:5</a>"));
    const std::string tools = page_of(run, "lib/tools.sc");
    // Links are relative to the page's folder: this page lies in src/lib, so one step up reaches
    // main's page in src.
    EXPECT_NE(std::string::npos, line_of(tools, 5).find("<a href=../main.sc.html#L1>Once"))
        << line_of(tools, 5);
    EXPECT_NE(std::string::npos, line_of(tools, 1).find("2 definitions"));
    EXPECT_NE(std::string::npos, tools.find("<dt>played by<dd><a href=../main.sc.html#L4>main:4"));
}

// A READLIB or WRITELIB list names procedures without calling them: its words link as calls
// do, but for a word the model has no entry of, or a reserved word, which stay text.
TEST(SiteWriter, TheWordsOfLibraryListsLinkToTheirProcedures) {
    site_run run;
    run.fs.add_file("main.sc", "READLIB \"lib\" Tally, Ghost, Missing\n"
                               "Missing()\n"
                               "PLAY \"lib\"\n");
    run.fs.add_file("lib.sc", "PROC Tally()\nENDPROC\n"
                              "WRITELIB \"lib\" Tally, Ghost\n");
    analyze(run);
    const std::string main = page_of(run, "main.sc");
    const std::string readlib = line_of(main, 1);
    EXPECT_NE(std::string::npos, readlib.find("<a href=lib.sc.html#L1>Tally</a>,")) << readlib;
    EXPECT_NE(std::string::npos,
              readlib.find("<a href=../index.html#unresolved-proc-Missing>Missing</a>"))
        << readlib;
    // Looks for the word directly between two tags, as a link would set it; as plain text it has a
    // space before it and passes.
    EXPECT_EQ(std::string::npos, readlib.find(">Ghost<")) << readlib;
    const std::string writelib = line_of(page_of(run, "lib.sc"), 3);
    EXPECT_NE(std::string::npos, writelib.find("<a href=#L1>Tally</a>,")) << writelib;
    EXPECT_EQ(std::string::npos, writelib.find(">Ghost<")) << writelib;
}

TEST(SiteWriter, ProblemsAndDeadCodeAreMarkedAtTheirLines) {
    site_run run;
    run.fs.add_file("main.sc", "PLAY x\n"
                               "PROC Unused()\n"
                               "  AUTOLIB = 3\n"
                               "ENDPROC\n"
                               "y = 1\n");
    analyze(run);
    const std::string page = page_of(run, "main.sc");
    EXPECT_NE(std::string::npos, line_of(page, 1).find("class=\"e \""));
    EXPECT_NE(std::string::npos,
              line_of(page, 1).find("<div class=m>problems with play expression</div>"));
    EXPECT_NE(std::string::npos, line_of(page, 2).find("class=\"z f\""));
    EXPECT_NE(std::string::npos, line_of(page, 2).find("dead: nothing live calls it"));
    EXPECT_NE(std::string::npos, line_of(page, 3).find("class=\"z e \""));
    EXPECT_NE(std::string::npos,
              line_of(page, 3).find("<div class=m>problems with autolib statement</div>"));
    EXPECT_NE(std::string::npos, line_of(page, 4).find("class=\"z \""));
    EXPECT_EQ("<p id=L5><a href=#L5>5</a>y = 1\n", line_of(page, 5));
}

TEST(SiteWriter, NothingInAScriptOrANameBecomesMarkup) {
    site_run run;
    // The played name is itself markup and also a file's name, so it passes through literals,
    // links and the heading of a page.
    run.fs.add_file("main.sc", "PLAY \"<img src=x onerror=alert(1)>\"\n"
                               "; </main><script>alert(2)</script>\n"
                               "PLAY \"q'\\\"x&y\"\n");
    run.fs.add_file("<img src=x onerror=alert(1)>.sc", "PROC \"<b>()\n");
    run.fs.add_file("q'.sc", "");
    analyze(run);
    for (const std::string file : {"main.sc", "<img src=x onerror=alert(1)>.sc"}) {
        const std::string page = page_of(run, file);
        EXPECT_EQ(std::string::npos, page.find("<img")) << file;
        // The page's own script tag carries a src, so a bare one could come only from a script's
        // text.
        EXPECT_EQ(std::string::npos, page.find("<script>")) << file;
        // The page uses <b> itself for keywords; the parenthesis after it singles out the one in
        // the PROC line.
        EXPECT_EQ(std::string::npos, page.find("<b>(")) << file;
        // Every attribute value is one unquoted word or a quoted class list.
        const std::regex attribute(R"re(<[a-z][a-z0-9]*( [a-z-]+=("[^"<>]*"|[^ "'<>=`]+))*>)re");
        const std::regex tag(R"(<[a-z][^>]*>)");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), tag);
             it != std::sregex_iterator(); ++it) {
            const std::string t = it->str();
            if (t.starts_with("<meta") || t.starts_with("<html") || t.starts_with("<script src"))
                continue;
            EXPECT_TRUE(std::regex_match(t, attribute)) << t << " in " << file;
        }
    }
}

} // namespace
