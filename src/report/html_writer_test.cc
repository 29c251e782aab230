// The html view, written from whole runs over scripts held in memory, read back tag by tag.
#include "report/html_writer.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs first over fs and writes the page.
std::string run_html(memory_file_system& fs, const std::string& first,
                     const std::string& scripts_file = "") {
    // The scripts file is left empty by most tests, which then have no additional scripts.
    run_options options;
    options.first_script = first;
    options.scripts_file = scripts_file;
    options.quiet = true;
    options.format = view_format::html;
    const run_outcome outcome = run_in_process(fs, options);
    // EXPECT and not ASSERT, as a function that returns a value cannot use ASSERT. On a failure
    // the output of the run is printed.
    EXPECT_EQ(0, outcome.status) << outcome.out;
    return outcome.out;
}

struct tag {
    std::string name; // lowercase; "/div" for an end tag
    std::map<std::string, std::string> attributes;
    // The index of the "<" itself, so that page.substr from here starts with the whole tag.
    std::size_t at; // where it starts in the page
};

// The tags of a page, with the attributes as a browser would read them: quoted or not. Text
// between tags is left alone, so an unescaped "<" in a name shows up as a tag.
std::vector<tag> tags_of(const std::string& page) {
    // Reads the page in one pass: i is the place reached, and both helpers below move it. Entities
    // are not decoded, so values come back as they are written.
    std::vector<tag> tags;
    std::size_t i = 0;
    const auto skip_blanks = [&] {
        while (i < page.size() && std::isspace(static_cast<unsigned char>(page[i])))
            ++i;
    };
    // Reads up to a blank, ">", "=" or a later "/". A "/" in first place belongs to the word,
    // which is how "/div" comes back as one name. Nothing is read when i already stands on "=" or
    // ">".
    const auto read_word = [&] {
        const std::size_t start = i;
        while (i < page.size() && !std::isspace(static_cast<unsigned char>(page[i])) &&
               page[i] != '>' && page[i] != '=' && !(page[i] == '/' && i > start))
            ++i;
        return page.substr(start, i - start);
    };
    while ((i = page.find('<', i)) != std::string::npos) {
        // The tag keeps the place of the "<", and i then steps past it, so the next search cannot
        // find the same one again.
        tag t{"", {}, i++};
        // The doctype is no element and is passed over whole.
        if (page.compare(i, 8, "!DOCTYPE") == 0) {
            i = page.find('>', i);
            continue;
        }
        t.name = read_word();
        std::transform(t.name.begin(), t.name.end(), t.name.begin(), ::tolower);
        for (skip_blanks(); i < page.size() && page[i] != '>'; skip_blanks()) {
            std::string key = read_word();
            // Happens on a stray "=" with no name before it. Without the step forward the loop
            // would stay on it for good.
            if (key.empty()) {
                ++i;
                continue;
            }
            std::string value;
            // An attribute without "=", such as hidden, is kept with an empty value.
            skip_blanks();
            if (i < page.size() && page[i] == '=') {
                ++i;
                skip_blanks();
                const char quote = page[i];
                if (quote == '"' || quote == '\'') {
                    // A quoted value may hold blanks and ">", as the content of the policy and the
                    // viewport do, so it runs to the matching quote and not to the end of a word.
                    const std::size_t end = page.find(quote, i + 1);
                    value = page.substr(i + 1, end - i - 1);
                    i = end + 1;
                } else {
                    value = read_word();
                }
            }
            t.attributes[key] = value;
        }
        tags.push_back(t);
        // The inline script and style hold "<" and ">" of their own.
        if (t.name == "script" || t.name == "style")
            i = page.find("</" + t.name + ">", i);
    }
    return tags;
}

// In page order with repeats kept, so that comparing the size with that of a set reveals an id
// used twice.
std::vector<std::string> values_of(const std::vector<tag>& tags, const std::string& attribute) {
    std::vector<std::string> values;
    for (const tag& t : tags) {
        const auto it = t.attributes.find(attribute);
        if (it != t.attributes.end())
            values.push_back(it->second);
    }
    return values;
}

// The markup of the element whose id is id, up to the end of its line: an entry is one line.
std::string element_with_id(const std::string& page, const std::string& id) {
    // Looks at real attributes, so text that happens to read "id=" is not taken for one. The
    // result is empty when no element has the id, and the searches made in it then fail.
    for (const tag& t : tags_of(page)) {
        const auto it = t.attributes.find("id");
        if (it != t.attributes.end() && it->second == id)
            return page.substr(t.at, page.find('\n', t.at) - t.at);
    }
    return "";
}

// The id of the entry headed by name, in the markup "<h3>name</h3>"; empty if none.
std::string id_of_entry(const std::string& page, const std::string& escaped_name) {
    // The two headings are those of ordinary and of unresolved entries, tried in this order. The
    // name must be given as the page writes it, with its entities.
    for (const std::string heading : {"><h3>", "><h3 class=x>"}) {
        const std::size_t at = page.find(heading + escaped_name + "</h3>");
        if (at == std::string::npos)
            continue;
        // The match starts at the ">" that ends the entry's div, and the id is the last attribute
        // before it. The nearest " id=" to the left is therefore its own, and 4 steps over those
        // characters.
        const std::size_t id = page.rfind(" id=", at) + 4;
        return page.substr(id, at - id);
    }
    return "";
}

memory_file_system hostile_application() {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"<img src=x onerror=alert(1)>\"\n"
                           "PLAY \"</script><script>alert(2)</script>\"\n"
                           "PLAY \"a'b&amp;c\"\n"
                           "PLAY \"caf\x82 \x01\x7f\"\n"
                           "PLAY \"<b>bold\"\n"
                           "Fetch()\n"
                           "PLAY \"x&y\"\n");
    fs.add_file("<b>bold.sc", "PLAY \"main\"\n");
    fs.add_file("x&y.sc", "");
    fs.add_file("\"onload=alert(3).sc", "");
    fs.add_file("q\"uote.sc", "");
    fs.add_file("extra", "q\"uote\n");
    return fs;
}

TEST(HtmlWriter, EscapesEveryNameAndAddsNoMarkup) {
    memory_file_system fs = hostile_application();
    const std::string page = run_html(fs, "main", "extra");
    const std::vector<tag> tags = tags_of(page);
    // The tags the writer makes itself. An img is not among them, so an unescaped name would show.
    // b and script are, so names holding those need the checks further down.
    const std::set<std::string> allowed = {
        "html",   "head",    "meta",    "title",   "style", "/style", "/title",  "/head",
        "body",   "header",  "/header", "h1",      "/h1",   "ul",     "/ul",     "li",
        "/li",    "a",       "/a",      "b",       "/b",    "p",      "/p",      "label",
        "input",  "/label",  "output",  "/output", "main",  "/main",  "section", "/section",
        "h2",     "/h2",     "small",   "/small",  "div",   "/div",   "h3",      "/h3",
        "dl",     "/dl",     "dt",      "dd",      "em",    "/em",    "span",    "/span",
        "script", "/script", "/body",   "/html"};
    for (const tag& t : tags)
        EXPECT_TRUE(allowed.count(t.name)) << t.name << " at " << t.at;
    // The page has one script of its own; a second would have come from a name.
    EXPECT_EQ(1, std::count_if(tags.begin(), tags.end(),
                               [](const tag& t) { return t.name == "script"; }));
    for (const tag& t : tags) {
        // rfind from position 0 returns 0 just when the key starts with "on", as an event handler
        // such as onerror does.
        for (const auto& [key, value] : t.attributes)
            EXPECT_NE(0u, key.rfind("on", 0)) << key << " on " << t.name;
    }

    // Unresolved literals, scripts found on disk, and a file never reached.
    const std::string escaped[] = {
        "<h3 class=x>&lt;img src=x onerror=alert(1)&gt;</h3>",
        "<h3 class=x>&lt;/script&gt;&lt;script&gt;alert(2)&lt;/script&gt;</h3>",
        "<h3 class=x>a&#39;b&amp;amp;c</h3>",
        "<h3>q&quot;uote</h3>",
        "<h3>&lt;b&gt;bold</h3>",
        ">&lt;b&gt;bold</a> play 5",
        "<h3>x&amp;y</h3>",
        "<p>x&amp;y.sc · 1 line<dl>",
        "<li id=unused-_22onload_3dalert_283_29>&quot;onload=alert(3)</li>",
    };
    // These show that the names are still there in escaped form and were not simply dropped. In
    // "&amp;amp;" the entity typed in the script is escaped again, so a reader sees what was
    // typed.
    for (const std::string& markup : escaped)
        EXPECT_NE(std::string::npos, page.find(markup)) << markup;
}

// Names are DOS bytes: the high half is code page 437, controls become their pictures.
TEST(HtmlWriter, DecodesNamesAsCodePage437) {
    memory_file_system fs = hostile_application();
    const std::string page = run_html(fs, "main", "extra");
    // Byte 82 hex is é in code page 437, and bytes 01 and 7f become their control pictures.
    EXPECT_NE("", id_of_entry(page, "café ␁␡"));
    // None of the characters expected above has the byte 82 hex in its UTF-8 form, so one found
    // here would be a DOS byte that was written unchanged.
    EXPECT_EQ(std::string::npos, page.find('\x82'));
}

TEST(HtmlWriter, IdsAreUniqueAndMadeOfKindAndName) {
    memory_file_system fs = hostile_application();
    fs.add_file("spare.sc", "");
    const std::string page = run_html(fs, "main");
    const std::vector<std::string> ids = values_of(tags_of(page), "id");
    const std::set<std::string> distinct(ids.begin(), ids.end());
    // The set drops repeats, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), distinct.size());
    // The ids of the five sections and of the parts of the filter box, which belong to no entry.
    const std::set<std::string> fixed = {
        "scripts", "procedures", "unresolved", "unused", "problems", "b", "q", "n", "v"};
    // An id is the kind, a dash, the name in these few characters and, where two names would
    // clash, "~" with a number. None of them needs quotes in an attribute or a change in a link.
    // Other bytes appear as "_" and two hex digits, so x&y becomes x_26y.
    const std::regex entry_id(
        "(script|proc|unresolved-script|unresolved-proc|unused)-[A-Za-z0-9._-]*(~[0-9]+)?");
    for (const std::string& id : ids)
        EXPECT_TRUE(fixed.count(id) || std::regex_match(id, entry_id)) << id;
    // Each kind of entry is there: scripts, a procedure call left unresolved, unused scripts.
    for (const std::string id :
         {"script-main", "script-x_26y", "unresolved-script-a_27b_26amp_3bc",
          "unresolved-proc-Fetch", "unused-spare", "unused-_22onload_3dalert_283_29"})
        EXPECT_TRUE(distinct.count(id)) << id;
}

// A link to an entry is shared and kept: its id is the entry's name, not its place in the list.
TEST(HtmlWriter, IdsStayWhenTheApplicationGrows) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"orders\"\nPROC Total()\nENDPROC\nGone()\n");
    fs.add_file("orders.sc", "Total()\nPLAY \"lost\"\n");
    const std::string before = run_html(fs, "main");
    // Puts a new first line in front and a procedure at the end. aaa sorts before main, Added()
    // before Total(), about before lost and Abc() before Gone(), so each kind gets a new entry
    // ahead of an old one and ids made of positions would move.
    fs.add_file("main.sc",
                "PLAY \"aaa\"\n" + fs.files["main.sc"].bytes + "PROC Added()\nENDPROC\n");
    fs.add_file("aaa.sc", "Abc()\nPLAY \"about\"\n");
    fs.add_file("a-spare.sc", "");
    const std::string after = run_html(fs, "main");
    // One or two entries of each kind, each looked up by its heading in both pages.
    const std::pair<std::string, std::string> entries[] = {
        {"script-main", "main"},
        {"script-orders", "orders"},
        {"proc-Total", "Total()"},
        {"unresolved-script-lost", "lost"},
        {"unresolved-proc-Gone", "Gone()"},
    };
    for (const auto& [id, name] : entries) {
        SCOPED_TRACE(id);
        EXPECT_EQ(id, id_of_entry(before, name));
        EXPECT_EQ(id, id_of_entry(after, name));
    }
    // The link has to use the same id as the entry, not just the entry itself.
    EXPECT_NE(std::string::npos, after.find("<a href=#proc-Total>Total()</a>"));
}

// Names that fold alike, and names whose bytes an id cannot hold, each get an id of their own.
TEST(HtmlWriter, NamesThatFoldAlikeOrHoldAnyByteGetIdsOfTheirOwn) {
    memory_file_system fs;
    // The underscore starts an escape and so is escaped too: "a b" gives a_20b and "a_b" gives
    // a_5fb. The doubled backslash of the script stays two, hence x_5c_5cy. "Total()" is here both
    // as a played script and as a call, which the kind and the kept brackets tell apart.
    fs.add_file("main.sc", "PLAY \"a b\"\nPLAY \"a_b\"\nPLAY \"caf\x82\"\nPLAY \"x\\\\y\"\n"
                           "PLAY \"Total()\"\nTotal()\n");
    fs.add_file("A.SC", "");
    // Both files give the unused name "a", so the second id gets the ending "~2".
    fs.add_file("a.sc", "");
    const std::string page = run_html(fs, "main");
    const std::vector<std::string> ids = values_of(tags_of(page), "id");
    const std::set<std::string> distinct(ids.begin(), ids.end());
    EXPECT_EQ(ids.size(), distinct.size());
    for (const std::string id :
         {"unresolved-script-a_20b", "unresolved-script-a_5fb", "unresolved-script-caf_82",
          "unresolved-script-x_5c_5cy", "unresolved-script-total_28_29", "unresolved-proc-Total",
          "unused-a", "unused-a~2"})
        EXPECT_TRUE(distinct.count(id)) << id;
}

TEST(HtmlWriter, EveryLinkLeadsToAnElementOfThePage) {
    memory_file_system fs = hostile_application();
    // Now Fetch() is defined, so the call that the other tests leave unresolved becomes a link to
    // a procedure.
    fs.add_file("lib.sc", "PROC Fetch()\nENDPROC\nPROC Show()\n PLAY \"gone\"\nENDPROC\n");
    fs.add_file("main.sc", fs.files["main.sc"].bytes + "READLIB \"lib\"\nShow()\n");
    // "lost" has no file, which adds an unresolved script that the scripts file names.
    fs.add_file("extra", "lost\nlib\n");
    const std::string page = run_html(fs, "main", "extra");
    const std::vector<tag> tags = tags_of(page);
    const std::vector<std::string> ids = values_of(tags, "id");
    const std::set<std::string> targets(ids.begin(), ids.end());
    const std::vector<std::string> hrefs = values_of(tags, "href");
    // Without a lower bound the loop below would also pass on a page with no links.
    EXPECT_GT(hrefs.size(), 20u);
    for (const std::string& href : hrefs) {
        // ASSERT, because a link to anywhere but this page makes the lookup after it meaningless.
        ASSERT_EQ('#', href[0]) << href;
        EXPECT_TRUE(targets.count(href.substr(1))) << href;
    }
}

// *USER* and *Command line* call scripts but are no entries of their own.
TEST(HtmlWriter, NamesWithoutAnEntryArePlainText) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    fs.add_file("menu.sc", "");
    fs.add_file("extra", "menu\n");
    const std::string page = run_html(fs, "main", "extra");
    // The next dt follows the name at once: the call by *USER* stands in no script and so has no
    // line to show.
    EXPECT_NE(
        std::string::npos,
        element_with_id(page, "script-main").find("<dt>called by<dd><span>*USER*</span><dt>"));
    // For a script named in the scripts file, the line is that of its name in that file, here the
    // first.
    EXPECT_NE(std::string::npos, element_with_id(page, "script-menu")
                                     .find("<dt>called by<dd><span>*Command line*</span>"
                                           " additional 1<dt>"));
}

TEST(HtmlWriter, ReferencesShowTheirKindAndLine) {
    memory_file_system fs;
    fs.add_file("MAIN.SC", "PLAY \"menu\"\n"
                           "PROC Init()\n"
                           "   PLAY \"menu\"\n"
                           "   Total()\n"
                           "ENDPROC\n"
                           "Init() Init()\n"
                           "READLIB \"menu\"\n"
                           "\n"
                           "Init()\n");
    fs.add_file("menu.sc", "PROC Total()\nENDPROC\n");
    const std::string page = run_html(fs, "MAIN");
    const std::string main = element_with_id(page, id_of_entry(page, "MAIN"));
    // A call repeated on a line is shown once; kinds follow in reading order.
    EXPECT_NE(std::string::npos, main.find("<a href=#proc-Init>Init()</a> 6,9 ")) << main;
    EXPECT_NE(std::string::npos, main.find(" play 1,3; readlib 7")) << main;
    const std::string menu = element_with_id(page, id_of_entry(page, "menu"));
    // Callers recorded lowercase lead to the first script typed in capitals.
    EXPECT_NE(std::string::npos,
              menu.find("<a href=#proc-Init>Init()</a> play 3 <a href=#" +
                        id_of_entry(page, "MAIN") + ">main</a> play 1,3; readlib 7<dt>"))
        << menu;
    const std::string total = element_with_id(page, id_of_entry(page, "Total()"));
    EXPECT_NE(std::string::npos,
              total.find("<a href=#proc-Init>Init()</a> 4 <a href=#script-MAIN>MAIN</a> 4<dt>"))
        << total;
}

TEST(HtmlWriter, ProceduresShowWhereTheyAreDefinedAndRedefined) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"a\"\nPLAY \"b\"\n\nPROC Init()\nENDPROC\n");
    fs.add_file("a.sc", "PROC Init()\nENDPROC\n");
    fs.add_file("b.sc", "\n\nproc init()\nENDPROC\n");
    const std::string page = run_html(fs, "main");
    const std::string init = element_with_id(page, "proc-Init");
    EXPECT_NE(std::string::npos,
              init.find("<p>defined in <a href=#" + id_of_entry(page, "main") +
                        ">main</a> line 4; redefined in <a href=#" + id_of_entry(page, "a") +
                        ">a</a> line 1, <a href=#" + id_of_entry(page, "b") + ">b</a> line 3<dl>"))
        << init;
}

TEST(HtmlWriter, ScriptsShowTheirFileAndLines) {
    memory_file_system fs;
    // The count is one more than the line ends: three of them make 4 lines, and "x" with none
    // makes 1. The page shows the file name as it is on disk, the heading the name as played.
    fs.add_file("MENU.SC", "\n\n\n");
    fs.add_file("one.sc", "x");
    fs.add_file("main.sc", "PLAY \"menu\"\nPLAY \"one\"\n");
    const std::string page = run_html(fs, "main");
    EXPECT_NE(std::string::npos,
              element_with_id(page, id_of_entry(page, "menu")).find("<p>MENU.SC · 4 lines<dl>"));
    EXPECT_NE(std::string::npos,
              element_with_id(page, id_of_entry(page, "one")).find("<p>one.sc · 1 line<dl>"));
}

TEST(HtmlWriter, UnresolvedNamesAreMarkedWhereverTheyAppear) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"gone\"\nPROC Run()\n  Missing()\nENDPROC\nPLAY x\n");
    const std::string page = run_html(fs, "main");
    EXPECT_NE(std::string::npos, page.find("<div class=x id=unresolved-script-gone><h3 "
                                           "class=x>gone</h3><p>no script "
                                           "file<dl>"));
    EXPECT_NE(std::string::npos,
              page.find("<div class=x id=unresolved-proc-Missing><h3 class=x>Missing()</h3>"
                        "<p>defined nowhere<dl>"));
    // gone comes before Missing() because names are compared without regard to case; by byte value
    // the capital would be first. The whole list is matched, so an extra item would fail too.
    const std::string main = element_with_id(page, "script-main");
    EXPECT_NE(
        std::string::npos,
        main.find(
            "<dt>unresolved<dd class=x><a class=x href=#unresolved-script-gone>gone</a> play 1 "
            "<a class=x href=#unresolved-proc-Missing>Missing()</a> 3<dt>"))
        << main;
    EXPECT_NE(std::string::npos, main.find("<dt>problems<dd class=x>play expression line 5</dl>"))
        << main;
    const std::string run = element_with_id(page, id_of_entry(page, "Run()"));
    EXPECT_NE(std::string::npos, run.find("<dt>unresolved<dd class=x><a class=x "
                                          "href=#unresolved-proc-Missing>Missing()</a> 3</dl>"))
        << run;
    // The same problem again in the section of its own, where the script is named because the list
    // covers all scripts.
    EXPECT_NE(std::string::npos, page.find("<li class=x><a href=#script-main>main</a> line 5: "
                                           "problems with play expression"));
}

TEST(HtmlWriter, UnusedScriptsAreListedGreyed) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    // In capitals on disk, listed and given its id in small letters.
    fs.add_file("OLD.SC", "");
    fs.add_file("spare.sc", "");
    const std::string page = run_html(fs, "main");
    EXPECT_NE(std::string::npos, page.find("<ul class=u><li id=unused-old>old</li>\n"
                                           "<li id=unused-spare>spare</li>\n</ul>"));
    // The grey comes from the style inside the page, so the rule itself is looked for.
    EXPECT_NE(std::string::npos, page.find(".u li { color: var(--m); }"));
}

TEST(HtmlWriter, SummaryCountsEveryPartAndLinksTheFirstScript) {
    memory_file_system fs;
    // With menu found this gives 2 scripts, 1 procedure, 2 unresolved names (gone and B()), 1
    // unused script and 1 problem from "PLAY x".
    fs.add_file("main.sc", "PLAY \"menu\"\nPLAY \"gone\"\nPLAY x\nPROC A()\nENDPROC\nB()\n");
    fs.add_file("menu.sc", "");
    fs.add_file("spare.sc", "");
    const std::string page = run_html(fs, "main");
    EXPECT_NE(std::string::npos,
              page.find("<li><a href=#scripts><b>2</b> scripts</a>"
                        "<li><a href=#procedures><b>1</b> procedures</a>"
                        "<li><a href=#unresolved><b>2</b> unresolved references</a>"
                        "<li><a href=#unused><b>1</b> unused scripts</a>"
                        "<li><a href=#problems><b>1</b> problems</a>"
                        "<li>first script: <a href=#script-main>main</a></ul>"));
}

TEST(HtmlWriter, EmptyListsSayNone) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    const std::string page = run_html(fs, "main");
    EXPECT_NE(std::string::npos,
              element_with_id(page, "script-main").find("<dt>calls<dd><em>none</em>"));
    for (const std::string section : {"procedures", "unresolved", "unused", "problems"}) {
        SCOPED_TRACE(section);
        const std::size_t at = page.find("<section id=" + section + ">");
        ASSERT_NE(std::string::npos, at);
        // The text searched for is 14 characters long with its line end, so this asks that "none"
        // comes directly after the heading and not from a later section.
        EXPECT_EQ(page.find("<p><em>none</em></p>", at), page.find("</small></h2>\n", at) + 14);
    }
}

// The browser skips an off-screen group whole; every entry is in one.
TEST(HtmlWriter, EntriesComeInGroupsOfAHundred) {
    memory_file_system fs;
    std::string main;
    // With main itself that makes 251 scripts, enough for two full groups and a part of a third.
    for (int i = 0; i < 250; ++i) {
        main += "PLAY \"s" + std::to_string(i) + "\"\n";
        fs.add_file("s" + std::to_string(i) + ".sc", "");
    }
    fs.add_file("main.sc", main);
    const std::string page = run_html(fs, "main");
    const std::size_t begin = page.find("<section id=scripts>");
    const std::size_t end = page.find("</section>", begin);
    ASSERT_NE(std::string::npos, end);
    std::vector<int> sizes;
    std::vector<std::string> open; // the classes of the divs around the tag
    // Only the scripts section is read. open works as a stack of the divs around the current
    // place, each end tag taking one off.
    for (const tag& t : tags_of(page.substr(begin, end - begin))) {
        if (t.name == "/div") {
            ASSERT_FALSE(open.empty());
            open.pop_back();
            continue;
        }
        if (t.name != "div")
            continue;
        const auto it = t.attributes.find("class");
        const std::string kind = it == t.attributes.end() ? "" : it->second;
        if (kind == "g") {
            // A group must stand outside other divs. Its count starts at 0 and grows with each
            // entry found in it.
            EXPECT_TRUE(open.empty()) << "a group inside a div at " << t.at;
            sizes.push_back(0);
        } else if (kind == "" || kind == "x") {
            // Exactly one div around an entry, and it is a group: this fails for an entry without
            // a group and for one inside another entry.
            EXPECT_EQ(std::vector<std::string>{"g"}, open)
                << "an entry outside a group at " << t.at;
            if (!sizes.empty())
                ++sizes.back();
        }
        open.push_back(kind);
    }
    // A group left open at the end of the section would remain here.
    EXPECT_TRUE(open.empty());
    EXPECT_EQ((std::vector<int>{100, 100, 51}), sizes);
}

// A list shows its first 10,000 items and says how many more there are and where they are.
TEST(HtmlWriter, LongListsAreShownInPartWithTheirCount) {
    memory_file_system fs;
    std::string main;
    for (int i = 0; i < 10005; ++i)
        main += "PLAY x\n";
    for (int i = 0; i < 10002; ++i)
        main += "PLAY \"menu\"\n";
    std::string menu;
    for (int i = 0; i < 10003; ++i) {
        menu += "PLAY \"s" + std::to_string(i) + "\"\n";
        fs.add_file("s" + std::to_string(i) + ".sc", "");
    }
    fs.add_file("main.sc", main);
    fs.add_file("menu.sc", menu);
    for (int i = 0; i < 10001; ++i)
        fs.add_file("u" + std::to_string(i) + ".sc", "");
    const std::string page = run_html(fs, "main");

    const std::string entry = element_with_id(page, "script-main");
    // Counts each place where part begins in text, moving on by one character after a match.
    const auto occurrences = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(10000u, occurrences(entry, "play expression line "));
    EXPECT_NE(std::string::npos,
              entry.find(" <em>and 5 more problems, in Kobril.err and the JSON view</em></dl>"));
    EXPECT_NE(std::string::npos, entry.find(",20005 <em>and 2 more lines, in the JSON view</em>"));
    const std::string menu_entry = element_with_id(page, "script-menu");
    EXPECT_EQ(10000u, occurrences(menu_entry, "<a href=#script-s"));
    EXPECT_NE(std::string::npos,
              menu_entry.find(" <em>and 3 more names, in the text report and the JSON view</em>"));

    const std::vector<tag> tags = tags_of(page);
    // Elements named name whose attribute begins with start.
    const auto count_tags = [&](const std::string& name, const std::string& attribute,
                                const std::string& start) {
        return std::count_if(tags.begin(), tags.end(), [&](const tag& t) {
            const auto it = t.attributes.find(attribute);
            return t.name == name && it != t.attributes.end() && it->second.rfind(start, 0) == 0;
        });
    };
    // Among list items, class x marks the problems of the problems section.
    EXPECT_EQ(10000, count_tags("li", "class", "x"));
    EXPECT_NE(std::string::npos,
              page.find("</ul><p class=k>The first 10000 of 10005 problems are shown; all of them "
                        "are in Kobril.err and the JSON view.</p></section>"));
    EXPECT_EQ(10000, count_tags("li", "id", "unused-"));
    EXPECT_NE(std::string::npos,
              page.find("</ul><p class=k>The first 10000 of 10001 unused scripts are shown; all of "
                        "them are in the text report and the JSON view.</p></section>"));
    // Every entry is still there, and every link still leads to one.
    EXPECT_EQ(10005, count_tags("div", "id", "script-"));
    const std::vector<std::string> ids = values_of(tags, "id");
    const std::set<std::string> targets(ids.begin(), ids.end());
    // ASSERT stops at the first broken link, where EXPECT could print thousands.
    for (const std::string& href : values_of(tags, "href"))
        ASSERT_TRUE(targets.count(href.substr(1))) << href;
}

} // namespace

namespace {

TEST(HtmlWriter, DeadEntriesAreMarkedForTheFilter) {
    memory_file_system fs;
    // Nothing calls Unused(), and lib is read only from inside it, so both are dead. Used() is
    // called from the body of main and is not.
    fs.add_file("main.sc", "PROC Unused()\n"
                           "  READLIB \"lib\"\n"
                           "ENDPROC\n"
                           "PROC Used()\n"
                           "ENDPROC\n"
                           "Used()\n");
    fs.add_file("lib.sc", "");
    const std::string page = run_html(fs, "main");
    std::vector<std::string> dead;
    // Collects the headings of the divs of class d, taking the text between the first h3 after the
    // tag and its end.
    for (const tag& t : tags_of(page)) {
        const auto cls = t.attributes.find("class");
        if (t.name == "div" && cls != t.attributes.end() && cls->second == "d")
            dead.push_back(page.substr(page.find("<h3>", t.at) + 4,
                                       page.find("</h3>", t.at) - page.find("<h3>", t.at) - 4));
    }
    // The scripts section comes before the procedures, hence lib first. The exact list also shows
    // that main and Used() are unmarked.
    EXPECT_EQ((std::vector<std::string>{"lib", "Unused()"}), dead);
    EXPECT_NE(std::string::npos, page.find("<input id=v type=checkbox>"));
}

} // namespace
