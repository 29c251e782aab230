// The call graph, written from whole runs over scripts held in memory and read back line by line.
#include "report/dot_writer.h"

#include "report/text_encoding.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A quoted DOT string at text[at] (the opening quote), unescaped, and "&amp;" read as "&" as
// Graphviz reads it; at ends past the closing one.
std::string read_quoted(const std::string& text, std::size_t& at) {
    std::string value;
    // The increment in the initialiser steps over the opening quote. An unterminated string runs
    // to the end of text and leaves at one past its size, so callers test at against the size
    // before they index again.
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) {
            ++at;
        } else if (text.compare(at, 5, "&amp;") == 0) {
            // Four here and one from the loop step over the five characters. Each is read once, so
            // "&amp;amp;" gives "&amp;" and not "&".
            at += 4;
            value += '&';
            continue;
        }
        value += text[at];
    }
    ++at;
    return value;
}

// The value of attribute name on a node or edge line; empty when it has none.
std::string attribute(const std::string& line, const std::string& name) {
    // Quoted strings may hold "name=", so the line is walked string by string.
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == '"') {
            read_quoted(line, at);
            continue;
        }
        // The character before must be a space or "[", so that a longer attribute name ending in
        // name does not match. Position 0 serves a cluster's own label line, which starts with the
        // name.
        if (line.compare(at, name.size() + 1, name + "=") == 0 &&
            (at == 0 || line[at - 1] == ' ' || line[at - 1] == '[')) {
            at += name.size() + 1;
            if (line[at] == '"')
                return read_quoted(line, at);
            // An unquoted value runs to the next comma or bracket; with neither, end is npos and
            // substr takes the rest of the line.
            const std::size_t end = line.find_first_of(",]", at);
            return line.substr(at, end - at);
        }
        ++at;
    }
    return "";
}

// Only leading spaces go; a line of nothing but spaces becomes empty. parse_graph needs this
// because it tells lines apart by how they start.
std::string trimmed(const std::string& line) {
    const std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
}

// Judges by characters alone: lower-case letters, digits and underscores. A label such as "*USER*"
// or "Init()" used as an id fails here, and so does an empty id.
bool is_id(const std::string& id) {
    if (id.empty())
        return false;
    for (const char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// What the graph holds, by label: "class label" per node and "from -> to class" per edge, in
// output order; the procedures of each cluster by its label.
struct graph_lines {
    // The raw output, for checks on escapes and styles that parsing undoes or drops.
    std::string text;
    names nodes;
    names edges;
    // Being a map, this compares in order of cluster label, while the names inside each cluster
    // keep output order.
    std::map<std::string, names> clusters;
    names edge_labels; // "from -> to label" for the edges that carry one
    names bad_ids;     // ids that are not generated ones
};

// Reads the graph in one pass, line by line. Edges name ids, which are turned into labels through
// what the node lines have already filled in, so nodes have to come before the edges that use
// them.
graph_lines parse_graph(const std::string& text) {
    graph_lines g;
    g.text = text;
    std::map<std::string, std::string> label_of;
    // Empty outside a subgraph, "?" from its opening line until its label is read, then that
    // label.
    std::string cluster;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; start then passes the size and the
        // loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.rfind("subgraph ", 0) == 0) {
            // Any non-empty value would do: it lets the next label line be taken as the cluster's,
            // where a label of the whole graph is passed over.
            cluster = "?";
            continue;
        }
        // Subgraphs are taken as not nested, so one closing brace always leads back outside. The
        // brace that closes the graph clears a name already empty.
        if (line == "}") {
            cluster.clear();
            continue;
        }
        if (!cluster.empty() && line.rfind("label=", 0) == 0) {
            cluster = attribute(line, "label");
            // The lookup alone creates the entry, so a cluster without nodes still shows up in a
            // comparison.
            g.clusters[cluster];
            continue;
        }
        // The first " [" opens the attributes, since ids hold no spaces; a later one may belong to
        // a label. Lines without one, and the defaults for graph, node and edge, carry no entry.
        const std::size_t bracket = line.find(" [");
        if (bracket == std::string::npos || line.rfind("graph ", 0) == 0 ||
            line.rfind("node ", 0) == 0 || line.rfind("edge ", 0) == 0)
            continue;
        const std::string head = line.substr(0, bracket);
        // Searched only before the bracket, so a label holding " -> " does not turn a node into an
        // edge.
        const std::size_t arrow = head.find(" -> ");
        if (arrow == std::string::npos) {
            if (!is_id(head))
                g.bad_ids.push_back(head);
            label_of[head] = attribute(line, "label");
            g.nodes.push_back(attribute(line, "class") + " " + label_of[head]);
            if (!cluster.empty())
                g.clusters[cluster].push_back(label_of[head]);
            continue;
        }
        const std::string from = head.substr(0, arrow);
        const std::string to = head.substr(arrow + 4);
        if (!is_id(from) || !is_id(to))
            g.bad_ids.push_back(head);
        // An id that no node line declared yields an empty label, so such an edge reads "main -> "
        // and fails the comparison.
        const std::string pair = label_of[from] + " -> " + label_of[to];
        g.edges.push_back(pair + " " + attribute(line, "class"));
        if (!attribute(line, "label").empty())
            g.edge_labels.push_back(pair + " " + attribute(line, "label"));
    }
    return g;
}

// One run over files in memory. Tests add files and change options first, then call graph(), which
// also fills xref for those that look at the model.
struct app {
    memory_file_system fs;
    run_options options;
    cross_reference xref;

    app() {
        options.first_script = "main";
        options.format = view_format::dot;
        options.quiet = true;
    }
    graph_lines graph() {
        const run_outcome outcome = run_in_process(fs, options, xref);
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(0, outcome.status) << outcome.out;
        return parse_graph(outcome.out);
    }
};

// Every kind of node and edge: a procedure library, a played and read script, calls of defined
// and undefined procedures, an unresolved play, an additional scripts file, an unused script.
void add_every_kind(app& a) {
    // Init's body plays menu and calls Missing, and the top level plays menu again and reads it as
    // a library. This gives one callee several callers and one pair two kinds of call.
    a.fs.add_file("main.sc", "AUTOLIB = \"lib\"\n"
                             "PROC Init()\n"
                             "  PLAY \"menu\"\n"
                             "  Missing()\n"
                             "ENDPROC\n"
                             "Init()\n"
                             "PLAY \"menu\"\n"
                             "READLIB \"menu\"\n"
                             "PLAY \"gone\"\n");
    // Helper is not defined here; it comes from lib, which main names in AUTOLIB.
    a.fs.add_file("menu.sc", "Helper()\n");
    a.fs.add_file("lib.sc", "PROC Helper()\nENDPROC\n");
    // extra and old are equally empty. Only extra stands in list.txt, and that alone keeps it from
    // being unused.
    a.fs.add_file("extra.sc", "");
    a.fs.add_file("old.sc", "");
    // nothere has no file, so it covers an unresolved name that comes from the list and not from a
    // script.
    a.fs.add_file("list.txt", "extra\nnothere\n");
    a.options.scripts_file = "list.txt";
}

TEST(DotWriter, HasANodeForEveryEntryAndCaller) {
    app a;
    add_every_kind(a);
    const graph_lines g = a.graph();
    EXPECT_EQ(
        (names{"caller *USER*", "caller *Command line*", "script extra", "script lib",
               "script main", "script menu", "unresolved gone", "unresolved nothere",
               "unresolved Missing()", "procedure Helper()", "procedure Init()", "unused old"}),
        g.nodes);
    const std::size_t entries = a.xref.scripts.size() + a.xref.procs.size() +
                                a.xref.unresolved_scripts.size() + a.xref.unresolved_procs.size() +
                                a.xref.unused_scripts.size();
    // The two extra nodes are *USER* and *Command line*, which are callers but no entries of the
    // model: 4 scripts, 2 procedures, 2 unresolved scripts, 1 unresolved procedure and 1 unused
    // script make 10, and 12 nodes are drawn.
    EXPECT_EQ(entries + 2, g.nodes.size());
    EXPECT_EQ((names{}), g.bad_ids);
}

TEST(DotWriter, HasAnEdgePerCallerAndCalleeStyledByHowTheCallIsMade) {
    app a;
    add_every_kind(a);
    const graph_lines g = a.graph();
    // Calls in a procedure's body count for the script that holds it as well as for the procedure,
    // hence both "main -> Missing()" and "Init() -> Missing()". The callees of main follow the
    // order in which its text first names them, so menu and Missing() precede Init().
    EXPECT_EQ((names{
                  "*USER* -> main start",
                  "*Command line* -> extra additional",
                  "*Command line* -> nothere additional",
                  "main -> lib autolib",
                  "main -> menu play",
                  "main -> Missing() call",
                  "main -> Init() call",
                  "main -> gone play",
                  "menu -> Helper() call",
                  "Init() -> menu play",
                  "Init() -> Missing() call",
              }),
              g.edges);
    // Two kinds between one pair make one edge, which names both.
    EXPECT_EQ((names{"main -> menu play/readlib"}), g.edge_labels);
}

TEST(DotWriter, ClustersProceduresByTheScriptThatDefinesThem) {
    app a;
    add_every_kind(a);
    // Takes the place of the menu.sc from add_every_kind, so it has to come after that call. Zed
    // is defined before Aux, yet the cluster is expected to list them by name.
    a.fs.add_file("menu.sc", "Helper()\nPROC Zed()\nENDPROC\nPROC Aux()\nENDPROC\n");
    const graph_lines g = a.graph();
    EXPECT_EQ((std::map<std::string, names>{{"defined in lib", {"Helper()"}},
                                            {"defined in main", {"Init()"}},
                                            {"defined in menu", {"Aux()", "Zed()"}},
                                            {"never reached", {"old"}}}),
              g.clusters);
}

TEST(DotWriter, FirstScriptInCapitalsMeetsItsLowercaseCallers) {
    app a;
    a.options.first_script = "MAIN";
    a.fs.add_file("main.sc", "PLAY \"menu\"\n");
    a.fs.add_file("menu.sc", "PLAY \"main\"\nREADLIB \"Main\"\n");
    const graph_lines g = a.graph();
    // One node for MAIN, not a second one for "main" or "Main": the calls from menu have to meet
    // the spelling given as first script.
    EXPECT_EQ((names{"caller *USER*", "script MAIN", "script menu"}), g.nodes);
    EXPECT_EQ((names{"*USER* -> MAIN start", "MAIN -> menu play", "menu -> MAIN play"}), g.edges);
    EXPECT_EQ((names{"menu -> MAIN play/readlib"}), g.edge_labels);
}

TEST(DotWriter, EmptyApplicationIsAGraphOfItsFirstScript) {
    app a;
    a.fs.add_file("main.sc", "");
    const graph_lines g = a.graph();
    EXPECT_EQ((names{"caller *USER*", "script main"}), g.nodes);
    EXPECT_EQ((names{"*USER* -> main start"}), g.edges);
    // rfind from position 0 can only match at the start, so this asks whether the text begins with
    // the header.
    EXPECT_EQ(0u, g.text.rfind("digraph kobril {\n", 0));
    EXPECT_EQ("}\n", g.text.substr(g.text.size() - 2));
}

// main plays a, a plays b, b plays c, c plays d and calls Work(), which b defines.
void add_chain(app& a) {
    a.fs.add_file("main.sc", "PLAY \"a\"\n");
    a.fs.add_file("a.sc", "PLAY \"b\"\n");
    // b defines Work but does not call it, so there is no edge from b to Work(); defining alone
    // brings nothing closer to a focus.
    a.fs.add_file("b.sc", "PROC Work()\nENDPROC\nPLAY \"c\"\n");
    a.fs.add_file("c.sc", "PLAY \"d\"\nWork()\n");
    a.fs.add_file("d.sc", "Lost()\n");
    // Nothing calls spare, so it appears only in the graph without a focus.
    a.fs.add_file("spare.sc", "");
}

struct focus_case {
    const char* focus;
    int depth;
    names nodes; // labels, in output order
    names edges;
    // Last and with a default, so that rows for both directions can leave it out.
    focus_direction direction = focus_direction::both;
};

// Depth counts calls from the focus. For b at 2, a and c are one call away, main, d and Work()
// two, while *USER* and Lost() are three away and left out. A depth below zero keeps the focus
// alone, as 0 does. The focus matches in any case, and a procedure with or without its
// parentheses.
const focus_case focus_cases[] = {
    {"b", 0, {"b"}, {}},
    {"b", 1, {"a", "b", "c"}, {"a -> b", "b -> c"}},
    {"B", 1, {"a", "b", "c"}, {"a -> b", "b -> c"}},
    {"b",
     2,
     {"a", "b", "c", "d", "main", "Work()"},
     {"a -> b", "b -> c", "c -> d", "c -> Work()", "main -> a"}},
    {"work", 1, {"c", "Work()"}, {"c -> Work()"}},
    {"WORK()", 1, {"c", "Work()"}, {"c -> Work()"}},
    {"lost", 2, {"c", "d", "Lost()"}, {"c -> d", "d -> Lost()"}},
    {"main", 1, {"*USER*", "a", "main"}, {"*USER* -> main", "main -> a"}},
    {"a", -1, {"a"}, {}},
    // One way only: callers, or callees, however deep.
    {"c", 1, {"b", "c"}, {"b -> c"}, focus_direction::callers},
    {"c", 1, {"c", "d", "Work()"}, {"c -> d", "c -> Work()"}, focus_direction::callees},
    {"work", 2, {"b", "c", "Work()"}, {"b -> c", "c -> Work()"}, focus_direction::callers},
    {"b",
     9,
     {"b", "c", "d", "Lost()", "Work()"},
     {"b -> c", "c -> d", "c -> Work()", "d -> Lost()"},
     focus_direction::callees},
    {"main", 9, {"*USER*", "main"}, {"*USER* -> main"}, focus_direction::callers},
    {"lost", 9, {"Lost()"}, {}, focus_direction::callees},
};

// Cuts at the first space: the class is one word, while a label such as "*Command line*" may hold
// spaces.
names labels_of(const names& classified) {
    names labels;
    for (const std::string& node : classified)
        labels.push_back(node.substr(node.find(' ') + 1));
    return labels;
}

// Cuts at the last space, for the same reason the other way round: "*Command line* -> extra
// additional" keeps "*Command line* -> extra".
names pairs_of(const names& edges) {
    names pairs;
    for (const std::string& edge : edges)
        pairs.push_back(edge.substr(0, edge.rfind(' ')));
    return pairs;
}

TEST(DotWriter, FocusKeepsWhatLiesWithinDepthCallsInTheDirectionAsked) {
    for (const focus_case& c : focus_cases) {
        SCOPED_TRACE(std::string(c.focus) + " depth " + std::to_string(c.depth) + " " +
                     std::string(focus_direction_name(c.direction)));
        // A new app for each row, so that no files, options or model carry over from the row
        // before.
        app a;
        add_chain(a);
        a.options.focus = c.focus;
        a.options.depth = c.depth;
        a.options.direction = c.direction;
        const graph_lines g = a.graph();
        EXPECT_EQ(c.nodes, labels_of(g.nodes));
        EXPECT_EQ(c.edges, pairs_of(g.edges));
        // The focus is drawn heavier than the rest.
        EXPECT_NE(std::string::npos, g.text.find("penwidth=3"));
    }
}

TEST(DotWriter, WithoutFocusEveryNodeIsDrawnAndNoneIsMarked) {
    app a;
    add_chain(a);
    const graph_lines g = a.graph();
    // The order goes by group first, then by name: callers, scripts, unresolved procedures,
    // procedures, unused scripts. That is why "a" follows "*USER*" and "spare" comes last.
    EXPECT_EQ((names{"*USER*", "a", "b", "c", "d", "main", "Lost()", "Work()", "spare"}),
              labels_of(g.nodes));
    EXPECT_EQ(std::string::npos, g.text.find("penwidth=3"));
}

struct known_case {
    const char* name;
    bool known;
};

// Scripts, procedures and unresolved names count, in any case. Parentheses fit only procedures, so
// "menu()" is unknown. Unused scripts, the two callers, the empty name and a mere beginning such
// as "ini" are unknown too.
const known_case known_cases[] = {
    {"main", true},
    {"MAIN", true},
    {"Init()", true},
    {"init", true},
    {"INIT()", true},
    {"menu", true},
    {"gone", true},
    {"nothere", true},
    {"Missing", true},
    {"missing()", true},
    {"old", false},
    {"*USER*", false},
    {"*Command line*", false},
    {"", false},
    {"Init", true},
    {"ini", false},
    {"menu()", false},
};

TEST(DotWriter, FocusIsKnownForTheNameOfAnyEntry) {
    app a;
    add_every_kind(a);
    // Run for its effect on a.xref, which focus_known reads below; the graph itself is not needed.
    a.graph();
    for (const known_case& c : known_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.known, focus_known(a.xref, c.name));
    }
}

// Every byte below 0x20 and 0x7F is a picture, every byte above as a UTF-8 sequence.
bool holds_only_printable_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            continue;
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c < 0x80)
            continue;
        // The lead byte tells how many bytes follow: 0xE2 asks for two. A byte from 0x80 to 0xBF
        // cannot lead, gets 0 and fails below, as does a sequence the text's end cuts short.
        const std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra == 0 || i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            // Every following byte must have 10 as its top two bits.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra;
    }
    return true;
}

// Names from literals and from the additional scripts file, where a quote may stand.
TEST(DotWriter, LabelsAreQuotedEscapedAndUtf8) {
    app a;
    // The last byte, 0x82, is é in code page 437, and 0xe9 in the next name is Θ there, not the é
    // of Latin-1. The expected labels hold those letters, and pictures for the control bytes.
    const std::string found = "q{<a>}\x01\x7f\x82";
    const std::string missing = "m\x1b\xe9[&]";
    // The script text holds b\\s with two backslashes, and the name is expected to keep both.
    // Escaping doubles them, so the raw graph has four.
    a.fs.add_file("main.sc", "PLAY \"" + found + "\"\nPLAY \"b\\\\s\"\nPLAY \"" + missing + "\"\n");
    a.fs.add_file(found + ".sc", "");
    // Two names, one per line: x"y, and a quote, a brace and a backslash. Unescaped, the latter
    // would end its label early and close the graph.
    a.fs.add_file("list.txt", "x\"y\n\"}\\\n");
    a.options.scripts_file = "list.txt";
    const graph_lines g = a.graph();
    ASSERT_TRUE(holds_only_printable_utf8(g.text)) << g.text;
    EXPECT_EQ((names{}), g.bad_ids);
    EXPECT_EQ((names{"caller *USER*", "caller *Command line*", "script main",
                     "script q{<a>}\u2401\u2421\u00e9", "unresolved \"}\\", "unresolved b\\\\s",
                     "unresolved m\u241b\u0398[&]", "unresolved x\"y"}),
              g.nodes);
    EXPECT_EQ((names{"*USER* -> main start", "*Command line* -> x\"y additional",
                     "*Command line* -> \"}\\ additional", "main -> q{<a>}\u2401\u2421\u00e9 play",
                     "main -> b\\\\s play", "main -> m\u241b\u0398[&] play"}),
              g.edges);
    // The raw text escapes what DOT reserves in a quoted string.
    EXPECT_NE(std::string::npos, g.text.find("label=\"b\\\\\\\\s\"")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("label=\"x\\\"y\"")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("label=\"\\\"}\\\\\"")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("[&amp;]\"")) << g.text;
}

// Graphviz takes no quoted string past 16384 bytes: longer names are cut, and two names alike
// in all the part kept still make two labels.
TEST(DotWriter, LongNamesAreCutToLabelsGraphvizTakesAndStayDistinct) {
    app a;
    // The two names made from this differ only in their last character, which lies beyond any cut.
    const std::string alike(17000, 'y');
    // 5500 bytes in the script but 16500 in the output, so the length has to be measured after
    // conversion to UTF-8.
    const std::string boxes(5500, '\xb0'); // three UTF-8 bytes each
    a.fs.add_file("main.sc", "PLAY \"" + alike + "a\"\nPLAY \"" + alike + "b\"\nPLAY \"" + boxes +
                                 "\"\nPLAY \"" + std::string(15990, 'z') + "&\"\n");
    const graph_lines g = a.graph();
    // *USER*, main and the four unresolved names.
    ASSERT_EQ(6u, g.nodes.size());
    names cut;
    for (const std::string& node : g.nodes) {
        const std::string label = node.substr(node.find(' ') + 1);
        // Tells the long names from "*USER*" and "main".
        if (label.size() > 1000)
            cut.push_back(label);
    }
    ASSERT_EQ(4u, cut.size());
    std::map<std::string, int> seen;
    for (const std::string& label : cut) {
        // The count is 1 only the first time a label is seen. For the two alike names, whatever
        // follows the kept part has to make the difference.
        EXPECT_EQ(1, ++seen[label]) << "two labels alike";
        EXPECT_NE(std::string::npos, label.find("\u2026 [us")) << label.substr(label.size() - 20);
    }
    // Every quoted string of the raw text, escapes included, stays within the bound.
    for (std::size_t at = g.text.find('"'); at != std::string::npos;) {
        const std::size_t start = at;
        read_quoted(g.text, at);
        // at stands past the closing quote and start on the opening one, so taking off 2 leaves
        // the raw length between them: for "ab" it is 4 - 0 - 2 = 2. The bound of 16000 stays
        // below what Graphviz takes.
        EXPECT_LE(at - start - 2, 16000u);
        at = g.text.find('"', at);
    }
    EXPECT_EQ((names{}), g.bad_ids);
}

// Graphviz reads entities in every string: "&" is written "&amp;", so a name shows as written.
TEST(DotWriter, EntitiesInNamesAreShownAsWritten) {
    app a;
    a.fs.add_file("main.sc", "PLAY \"a&amp;b\"\nPLAY \"x&#60;y\"\n");
    // With a file this name is a script, while the other, without one, is unresolved, so both
    // kinds of label are covered.
    a.fs.add_file("a&amp;b.sc", "PLAY \"main\"\n");
    const graph_lines g = a.graph();
    EXPECT_EQ((names{"caller *USER*", "script a&amp;b", "script main", "unresolved x&#60;y"}),
              g.nodes);
    EXPECT_NE(std::string::npos, g.text.find("label=\"a&amp;amp;b\"")) << g.text;
    EXPECT_NE(std::string::npos, g.text.find("label=\"x&amp;#60;y\"")) << g.text;
    // Written without escaping, the name would be shown by Graphviz as a&b.
    EXPECT_EQ(std::string::npos, g.text.find("label=\"a&amp;b\"")) << g.text;
}

} // namespace

namespace {

// The node line of the graph that names label.
std::string node_line(const std::string& graph, const std::string& label) {
    // Matches the label as first attribute and with its closing quote, so "lib" does not find a
    // longer name. The label is compared with raw text and must be given as DOT writes it.
    const std::size_t at = graph.find("[label=\"" + label + "\"");
    if (at == std::string::npos)
        return "<no node " + label + ">";
    // Without a newline before it, rfind gives npos, and adding 1 wraps to 0, the start of the
    // text.
    const std::size_t begin = graph.rfind('\n', at) + 1;
    return graph.substr(begin, graph.find('\n', at) - begin);
}

TEST(DotWriter, DeadCodeIsGreyAndDotted) {
    memory_file_system fs;
    // Nothing calls Unused, and the only mention of lib is in its body. lib is therefore expected
    // dead as well, though a script names it.
    fs.add_file("main.sc", "PROC Unused()\n"
                           "  READLIB \"lib\"\n"
                           "ENDPROC\n"
                           "PROC Used()\n"
                           "ENDPROC\n"
                           "Used()\n");
    fs.add_file("lib.sc", "");
    run_options options;
    options.first_script = "main";
    options.format = view_format::dot;
    options.quiet = true;
    const std::string graph = run_in_process(fs, options).out;
    for (const char* dead : {"Unused()", "lib"}) {
        SCOPED_TRACE(dead);
        // Checked on the raw line, since parse_graph keeps no styles.
        EXPECT_NE(std::string::npos, node_line(graph, dead).find("style=\"filled,dotted\""));
        EXPECT_NE(std::string::npos, node_line(graph, dead).find("dead\""));
    }
    for (const char* live : {"Used()", "main"}) {
        SCOPED_TRACE(live);
        EXPECT_EQ(std::string::npos, node_line(graph, live).find("dotted"));
        EXPECT_EQ(std::string::npos, node_line(graph, live).find("dead"));
    }
}

} // namespace
