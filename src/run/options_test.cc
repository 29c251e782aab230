// The command line: positional arguments by count, options anywhere, and every refusal.
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// argv as main gets it, "kobril" first, owning its strings.
struct command_line {
    // The strings must all be in text before any pointer is taken. Growing the vector can move its
    // strings, and a short string commonly keeps its characters inside the object itself, so a
    // pointer taken earlier would dangle. For the same reason an object is used where it is built:
    // a copy's argv would still point into the first one's strings.
    explicit command_line(const std::vector<std::string>& args) : text{"kobril"} {
        text.insert(text.end(), args.begin(), args.end());
        // The reference is not const because data() has to give a char*, the element type of the
        // argv that parse_command_line takes.
        for (std::string& arg : text)
            argv.push_back(arg.data());
        // The C and C++ standards promise main a null pointer at argv[argc], so the parser gets
        // one here too.
        argv.push_back(nullptr);
    }
    // Counted from text, not argv, so the closing null stays out: {"main"} gives 2, while argv
    // holds three entries.
    int argc() const { return static_cast<int>(text.size()); }
    // Owns the characters argv points to; it must not change once the constructor is done.
    std::vector<std::string> text;
    std::vector<char*> argv;
};

// Each call builds its own argv, which is gone on return. The result keeps its text in
// std::string, so it stays valid after that.
parse_result parse(const std::vector<std::string>& args) {
    command_line line(args);
    return parse_command_line(line.argc(), line.argv.data());
}

// Names a table row in a failure message. The brackets make empty arguments and spaces visible:
// {"main", ""} becomes "[main] []", and {"--width= 90", "main"} becomes "[--width= 90] [main]".
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    // An empty text marks the first argument, which takes no space before it. This holds even when
    // that argument is itself empty, since its brackets are already in text by the second round.
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + ("[" + arg + "]");
    return text;
}

// Compares field by field, so a failure names the field and one run shows all that differ. Only
// the fields listed here are compared: one added to run_options goes unnoticed by the tables until
// it gets a line. The query fields, reverse and depth_given are checked with the query cases
// instead; a row that gives --depth therefore need not set depth_given.
void expect_options(const run_options& want, const run_options& got) {
    EXPECT_EQ(want.first_script, got.first_script);
    EXPECT_EQ(want.scripts_file, got.scripts_file);
    // Tells apart two ways to the same kind of value: "extra.lst" given by position leaves this
    // false, --scripts-file sets it.
    EXPECT_EQ(want.scripts_file_named, got.scripts_file_named);
    EXPECT_EQ(want.width, got.width);
    EXPECT_EQ(want.format, got.format);
    EXPECT_EQ(want.output, got.output);
    EXPECT_EQ(want.focus, got.focus);
    EXPECT_EQ(want.depth, got.depth);
    EXPECT_EQ(want.direction, got.direction);
    EXPECT_EQ(want.directory, got.directory);
    EXPECT_EQ(want.quiet, got.quiet);
    EXPECT_EQ(want.jobs, got.jobs);
    EXPECT_EQ(want.naming, got.naming);
}

// One command line and the options it must give. A row names only the fields that leave their
// default, so it also says that the other compared fields stay untouched. Designated initializers
// must follow the order of declaration, so moving a field in run_options can stop rows from
// compiling.
struct run_case {
    // Without the program name, which command_line puts in front.
    std::vector<std::string> args;
    run_options want;
};

// The positional rules alone, as they were before there were options.
const run_case positional_cases[] = {
    {{"main"}, {.first_script = "main"}},
    {{"main.sc"}, {.first_script = "main.sc"}},
    {{"main", "90"}, {.first_script = "main", .width = 90}},
    {{"main", "40"}, {.first_script = "main", .width = 80}},
    {{"main", "200"}, {.first_script = "main", .width = 200}},
    {{"main", "70000"}, {.first_script = "main", .width = 32767}},
    {{"main", "40000"}, {.first_script = "main", .width = 32767}},
    {{"main", "extra.lst"}, {.first_script = "main", .scripts_file = "extra.lst"}},
    {{"main", "1extra"}, {.first_script = "main", .width = 80}},
    {{"main", "..\\extra.lst"}, {.first_script = "main"}},
    {{"main", "-"}, {.first_script = "main"}},
    {{"main", ""}, {.first_script = "main"}},
    {{"main", "extra.lst", "100"},
     {.first_script = "main", .scripts_file = "extra.lst", .width = 100}},
    {{"main", "100", "extra.lst"}, {.first_script = "main"}},
    {{"main", "extra.lst", "wide"}, {.first_script = "main", .scripts_file = "extra.lst"}},
    {{"main", "90", "100"}, {.first_script = "main", .width = 100}},
    {{"main", "extra.lst", "100", "more"}, {.first_script = "main"}},
    {{"main", "extra.lst", "100", "more", "yet"}, {.first_script = "main"}},
    {{""}, {.first_script = ""}},
    {{"..\\app.v2\\main.x.sc"}, {.first_script = "..\\app.v2\\main.x.sc"}},
};

// A second argument starting with a digit is a width, so "1extra" ends at the minimum of 80 just
// as "40" does, and "70000" is cut to 32767. One starting with a dot or a dash, or an empty one,
// is passed over and the width stays 122. With three arguments the second may be the scripts file
// and the third the width: "90", "100" gives 100, while "100", "extra.lst" gives neither. From
// four on, only the first script counts.
TEST(Options, PositionalArgumentsFollowTheirCountAndFirstCharacters) {
    for (const run_case& c : positional_cases) {
        // All rows share the same check lines, so without the trace a failure would not tell which
        // command line it came from.
        SCOPED_TRACE(joined(c.args));
        const parse_result got = parse(c.args);
        // A failed ASSERT leaves the test function, so later rows do not run; the parser's own
        // message then says why it refused the row.
        ASSERT_EQ(parse_outcome::run, got.outcome) << got.message;
        expect_options(c.want, got.options);
    }
}

// Options taken out wherever they stand; what is left counts as if given alone.
const run_case option_cases[] = {
    {{"--format=json", "main"}, {.first_script = "main", .format = view_format::json}},
    {{"main", "--format", "dot"}, {.first_script = "main", .format = view_format::dot}},
    {{"--format=text", "main"}, {.first_script = "main"}},
    {{"--format=tags", "main"}, {.first_script = "main", .format = view_format::tags}},
    {{"--format=html", "main"}, {.first_script = "main", .format = view_format::html}},
    {{"--format=site", "-o", "out", "main"},
     {.first_script = "main", .format = view_format::site, .output = "out"}},
    {{"main", "--output=report.txt"}, {.first_script = "main", .output = "report.txt"}},
    {{"-o", "out/r.txt", "main"}, {.first_script = "main", .output = "out/r.txt"}},
    {{"-or.txt", "main"}, {.first_script = "main", .output = "r.txt"}},
    {{"--focus=Init()", "--depth=0", "--format=dot", "main"},
     {.first_script = "main", .format = view_format::dot, .focus = "Init()", .depth = 0}},
    {{"--depth", "5", "main", "--format=json", "--focus=x"},
     {.first_script = "main", .format = view_format::json, .focus = "x", .depth = 5}},
    {{"--depth=99999999999", "main", "--focus=x", "--format=html"},
     {.first_script = "main", .format = view_format::html, .focus = "x", .depth = 32767}},
    {{"--focus=x", "--direction=callers", "--format=dot", "main"},
     {.first_script = "main",
      .format = view_format::dot,
      .focus = "x",
      .direction = focus_direction::callers}},
    {{"--directi=callees", "main", "--focus=x", "--format=json"},
     {.first_script = "main",
      .format = view_format::json,
      .focus = "x",
      .direction = focus_direction::callees}},
    {{"--direction=callees", "--direction", "both", "--focus=x", "--format=html", "main"},
     {.first_script = "main", .format = view_format::html, .focus = "x"}},
    {{"--width=100", "main"}, {.first_script = "main", .width = 100}},
    {{"--width=0", "main"}, {.first_script = "main", .width = 80}},
    {{"--width=79", "main"}, {.first_script = "main", .width = 80}},
    {{"--width=32767", "main"}, {.first_script = "main", .width = 32767}},
    {{"--width=99999999999", "main"}, {.first_script = "main", .width = 32767}},
    {{"--scripts-file=./extra.txt", "main"},
     {.first_script = "main", .scripts_file = "./extra.txt", .scripts_file_named = true}},
    {{"--scripts-file", "/abs/extra.txt", "main"},
     {.first_script = "main", .scripts_file = "/abs/extra.txt", .scripts_file_named = true}},
    {{"main", "--scripts-file=2020.lst"},
     {.first_script = "main", .scripts_file = "2020.lst", .scripts_file_named = true}},
    {{"-C", "app", "main"}, {.first_script = "main", .directory = "app"}},
    {{"-Capp", "main"}, {.first_script = "main", .directory = "app"}},
    {{"--directory=../app", "main"}, {.first_script = "main", .directory = "../app"}},
    {{"--quiet", "main"}, {.first_script = "main", .quiet = true}},
    {{"--jobs=4", "main"}, {.first_script = "main", .jobs = 4}},
    {{"-j", "2", "main"}, {.first_script = "main", .jobs = 2}},
    {{"-j8", "main"}, {.first_script = "main", .jobs = 8}},
    {{"--full-names", "main"}, {.first_script = "main", .naming = proc_naming::full}},
    {{"main", "extra.lst", "--fu"},
     {.first_script = "main", .scripts_file = "extra.lst", .naming = proc_naming::full}},
    // Mixed in anywhere: the positional count is of what is left.
    {{"main", "--quiet", "extra.lst", "100"},
     {.first_script = "main", .scripts_file = "extra.lst", .width = 100, .quiet = true}},
    {{"main", "extra.lst", "--format=json", "100"},
     {.first_script = "main",
      .scripts_file = "extra.lst",
      .width = 100,
      .format = view_format::json}},
    {{"main", "90", "--quiet"}, {.first_script = "main", .width = 90, .quiet = true}},
    {{"--quiet", "main", "100", "extra.lst"}, {.first_script = "main", .quiet = true}},
    {{"-j", "3", "main", "extra.lst", "100", "more"}, {.first_script = "main", .jobs = 3}},
    // The last of a repeated option counts.
    {{"--depth=1", "--depth=3", "main", "--focus=x", "--format=dot"},
     {.first_script = "main", .format = view_format::dot, .focus = "x", .depth = 3}},
    // A prefix that names one option alone is that option.
    {{"--wid=90", "--q", "main"}, {.first_script = "main", .width = 90, .quiet = true}},
    // "--" ends the options: what follows keeps its positional meaning.
    {{"--", "main", "-5"}, {.first_script = "main"}},
    {{"--quiet", "--", "-main", "--width=90"}, {.first_script = "-main", .quiet = true}},
    {{"main", "--", "extra.lst", "100"},
     {.first_script = "main", .scripts_file = "extra.lst", .width = 100}},
    {{"main", "--", "--quiet"}, {.first_script = "main"}},
    // An option wins over a positional argument of the same meaning.
    {{"main", "90", "--width=100"}, {.first_script = "main", .width = 100}},
    {{"--width=100", "main", "extra.lst", "90"},
     {.first_script = "main", .scripts_file = "extra.lst", .width = 100}},
    {{"main", "extra.lst", "--scripts-file=other.lst"},
     {.first_script = "main", .scripts_file = "other.lst", .scripts_file_named = true}},
    {{"--scripts-file=other.lst", "main", "extra.lst", "90"},
     {.first_script = "main",
      .scripts_file = "other.lst",
      .scripts_file_named = true,
      .width = 90}},
};

// An option overrides the value of a positional argument but does not take it out of the count. In
// "--scripts-file=other.lst main extra.lst 90" the file is other.lst, yet extra.lst still holds
// the second place, so 90 is the third argument and sets the width. Numbers out of range are
// bounded, not refused: --width=0 gives 80 and --depth=99999999999 gives 32767.
// "--direction=callees --direction both" ends at the default, which is why its row names no
// direction.
TEST(Options, OptionsStandAnywhereAndWinOverPositionalArguments) {
    for (const run_case& c : option_cases) {
        SCOPED_TRACE(joined(c.args));
        const parse_result got = parse(c.args);
        ASSERT_EQ(parse_outcome::run, got.outcome) << got.message;
        // For rows with "--" this also shows that the rest was not read as options: in "main --
        // --quiet" quiet must stay false.
        expect_options(c.want, got.options);
    }
}

// A command line that must be refused, with the whole text of the refusal.
struct error_case {
    std::vector<std::string> args;
    // Compared by content, since the other side is a std::string. It has no line feed at its end.
    const char* message;
};

// The wording is fixed to the letter, and so is the order of names in an ambiguity: a new long
// option starting with "d" would change the '--d' row. A shortened option is told by its full
// name, "--dep=2x" as --depth, but a short one stays as typed, -o or -j. Option numbers are read
// strictly: --width=1extra is refused, though a positional "1extra" is a width. Checks between
// options follow an order of their own: with both --direction and --depth lacking a focus, --depth
// is named even when it was typed second.
const error_case error_cases[] = {
    {{"main", "--x"}, "kobril: unknown option '--x'"},
    {{"--x=3", "main"}, "kobril: unknown option '--x'"},
    {{"--=3", "main"}, "kobril: unknown option '--=3'"},
    {{"main", "-5"}, "kobril: unknown option '-5'"},
    {{"-q", "main"}, "kobril: unknown option '-q'"},
    {{"--d=3", "main"},
     "kobril: ambiguous option '--d' (--depth, --direction, --directory, --definition, --dead)"},
    {{"--dir=x", "main"}, "kobril: ambiguous option '--dir' (--direction, --directory)"},
    {{"--fo=x", "main"}, "kobril: ambiguous option '--fo' (--format, --focus)"},
    {{"--quiet=yes", "main"}, "kobril: --quiet takes no value"},
    {{"--full-names=yes", "main"}, "kobril: --full-names takes no value"},
    {{"--f=x", "main"}, "kobril: ambiguous option '--f' (--format, --focus, --full-names)"},
    {{"--help=me"}, "kobril: --help takes no value"},
    {{"main", "--depth"}, "kobril: --depth needs a number"},
    {{"main", "--depth="}, "kobril: --depth needs a number"},
    {{"--depth=x", "main"}, "kobril: --depth needs a number, not 'x'"},
    {{"--depth=-1", "main"}, "kobril: --depth needs a number, not '-1'"},
    {{"--dep=2x", "main"}, "kobril: --depth needs a number, not '2x'"},
    {{"--width=wide", "main"}, "kobril: --width needs a number, not 'wide'"},
    {{"--width=1extra", "main"}, "kobril: --width needs a number, not '1extra'"},
    {{"--width= 90", "main"}, "kobril: --width needs a number, not ' 90'"},
    {{"--width=+90", "main"}, "kobril: --width needs a number, not '+90'"},
    {{"main", "--width"}, "kobril: --width needs a number"},
    {{"--format=xml", "main"},
     "kobril: --format needs one of text, json, dot, tags, html, site, not 'xml'"},
    {{"--format=JSON", "main"},
     "kobril: --format needs one of text, json, dot, tags, html, site, not 'JSON'"},
    {{"main", "--format"}, "kobril: --format needs one of text, json, dot, tags, html, site"},
    {{"main", "--output"}, "kobril: --output needs a file name"},
    {{"main", "--output="}, "kobril: --output needs a file name"},
    {{"main", "-o"}, "kobril: -o needs a file name"},
    {{"main", "--scripts-file"}, "kobril: --scripts-file needs a file name"},
    {{"main", "--focus="}, "kobril: --focus needs a name"},
    {{"main", "--direction=up"},
     "kobril: --direction needs one of callers, callees, both, not 'up'"},
    {{"main", "--direction=Callers"},
     "kobril: --direction needs one of callers, callees, both, not 'Callers'"},
    {{"main", "--direction="}, "kobril: --direction needs one of callers, callees, both"},
    // A focus narrows the graph, the JSON and the page; the report and the tags have no calls
    // to follow, and a depth or direction has nothing to follow without a focus.
    {{"--focus=total", "main"}, "kobril: --focus works only with --format=dot, json or html"},
    {{"--focus=x", "--format=text", "main"},
     "kobril: --focus works only with --format=dot, json or html"},
    {{"--format=tags", "main", "--depth=1", "--focus=x"},
     "kobril: --focus works only with --format=dot, json or html"},
    {{"--depth=1", "main"}, "kobril: --depth works only with --format=dot, json or html"},
    {{"--direction=callers", "--format=tags", "main"},
     "kobril: --direction works only with --format=dot, json or html"},
    {{"--format=site", "-o", "out", "--focus=x", "main"},
     "kobril: --focus works only with --format=dot, json or html"},
    {{"--depth=1", "--format=dot", "main"}, "kobril: --depth works only with --focus"},
    {{"--format=json", "--direction=both", "main"}, "kobril: --direction works only with --focus"},
    {{"--format=html", "--direction=both", "--depth=3", "main"},
     "kobril: --depth works only with --focus"},
    // The format may come after the focus; the last one given counts.
    {{"--focus=x", "--format=dot", "--format=text", "main"},
     "kobril: --focus works only with --format=dot, json or html"},
    // A value fault is told before the mismatch.
    {{"--focus=x", "--depth=x", "main"}, "kobril: --depth needs a number, not 'x'"},
    {{"main", "-C"}, "kobril: -C needs a directory"},
    {{"main", "--directory="}, "kobril: --directory needs a directory"},
    {{"main", "-j"}, "kobril: -j needs a positive number"},
    {{"-j0", "main"}, "kobril: -j needs a positive number, not '0'"},
    {{"--jobs=0", "main"}, "kobril: --jobs needs a positive number, not '0'"},
    {{"--jobs=many", "main"}, "kobril: --jobs needs a positive number, not 'many'"},
    {{"--quiet"}, "kobril: no first script given"},
    {{"--"}, "kobril: no first script given"},
    {{"--width=90", "--"}, "kobril: no first script given"},
    {{"main", "--callers="}, "kobril: --callers needs a name"},
    {{"main", "--callees"}, "kobril: --callees needs a name"},
    {{"main", "--tree="}, "kobril: --tree needs a name"},
    {{"main", "--dead=x"}, "kobril: --dead takes no value"},
    {{"--callers=a", "--dead", "main"}, "kobril: --callers and --dead ask two questions: give one"},
    {{"--tree", "--def=x", "main"}, "kobril: --tree and --definition ask two questions: give one"},
    // A site is a folder: it has nowhere to go but one.
    {{"--format=site", "main"}, "kobril: --format=site needs -o DIR"},
    {{"--format=site", "--callers=x", "-o", "out", "main"},
     "kobril: --callers answers as text or json, not site"},
    {{"--reverse", "main"}, "kobril: --reverse needs --tree"},
    {{"--reverse", "--callers=x", "main"}, "kobril: --reverse needs --tree"},
    {{"--dead", "--format=dot", "main"}, "kobril: --dead answers as text or json, not dot"},
    // A question refuses what it would not honour, in any format, rather than ignore it.
    {{"--tree", "--focus=total", "--format=json", "main"},
     "kobril: --tree answers for its name alone: it takes no --focus"},
    {{"--tree", "--focus=total", "main"},
     "kobril: --tree answers for its name alone: it takes no --focus"},
    {{"--callers=total", "--focus=reports", "--direction=callees", "--format=json", "main"},
     "kobril: --callers answers for its name alone: it takes no --focus"},
    {{"--callees=x", "--direction=callers", "main"},
     "kobril: --callees answers for its name alone: it takes no --direction"},
    {{"--references=x", "--depth=1", "main"},
     "kobril: --references takes no --depth: only --tree has levels"},
    {{"--dead", "--width=100", "main"}, "kobril: --dead takes no --width: only the report has one"},
    {{"--tree", "--width=100", "--depth=2", "main"},
     "kobril: --tree takes no --width: only the report has one"},
    {{"--problems", "main"},
     "kobril: --problems needs a question: --callers, --callees, --references, --definition, "
     "--dead or --tree"},
    // The first fault is the one told.
    {{"--depth=x", "--y", "main"}, "kobril: --depth needs a number, not 'x'"},
    {{"--y", "--help"}, "kobril: unknown option '--y'"},
};

// A command line that asks a question, and the fields that describe the question; expect_options
// does not look at these.
struct query_case {
    std::vector<std::string> args;
    query_kind query;
    // An empty string when the question names nothing. It must not be null, because it is compared
    // with a std::string.
    const char* name;
    bool reverse;
    // Kept apart from the depth itself so that --depth=0, a tree bounded at zero, differs from no
    // --depth at all.
    bool depth_given;
};

// --callees takes its name from the next argument, but --tree takes one only after "=": in "--tree
// main" the name stays empty and main is the first script. The same question asked twice keeps the
// last name, so --definition=a --definition=b asks about b, whereas two different questions are an
// error. "--ref" works as long as no other long option starts that way.
const query_case query_cases[] = {
    {{"--callers=total", "main"}, query_kind::callers, "total", false, false},
    {{"main", "--callees", "Total()"}, query_kind::callees, "Total()", false, false},
    {{"--ref=x", "main"}, query_kind::references, "x", false, false},
    {{"--definition=a", "--definition=b", "main"}, query_kind::definition, "b", false, false},
    {{"--dead", "main"}, query_kind::dead, "", false, false},
    {{"--tree", "main"}, query_kind::tree, "", false, false},
    {{"--tree=menu", "--reverse", "--depth=0", "main"}, query_kind::tree, "menu", true, true},
    {{"main"}, query_kind::none, "", false, false},
};

TEST(Options, QueriesTakeTheirNameAndTheTreeItsBounds) {
    for (const query_case& c : query_cases) {
        SCOPED_TRACE(joined(c.args));
        const parse_result got = parse(c.args);
        ASSERT_EQ(parse_outcome::run, got.outcome) << got.message;
        EXPECT_EQ(c.query, got.options.query);
        EXPECT_EQ(c.name, got.options.query_name);
        EXPECT_EQ(c.reverse, got.options.reverse);
        EXPECT_EQ(c.depth_given, got.options.depth_given);
        // Every row has "main" as its script, so this catches a question that takes the script for
        // its name, or the other way round.
        EXPECT_EQ("main", got.options.first_script);
    }
    EXPECT_TRUE(parse({"--all", "main"}).options.all);
    // Paired with --dead because --problems without a question is refused.
    EXPECT_TRUE(parse({"--dead", "--problems", "main"}).options.problems);
    EXPECT_FALSE(parse({"--dead", "main"}).options.problems);
    EXPECT_FALSE(parse({"main"}).options.all);
}

// Both checks are EXPECT, so a row that fails does not keep the following rows from running, and a
// wrong outcome and a wrong text are shown together.
TEST(Options, EveryFaultIsOneMessage) {
    for (const error_case& c : error_cases) {
        SCOPED_TRACE(joined(c.args));
        const parse_result got = parse(c.args);
        EXPECT_EQ(parse_outcome::error, got.outcome);
        EXPECT_EQ(c.message, got.message);
    }
}

// Only the outcome is compared here, since help, version and usage do not depend on the options
// gathered.
struct outcome_case {
    std::vector<std::string> args;
    parse_outcome outcome;
};

// Arguments are taken from left to right and the first that ends the parse decides: "--help --y"
// is help, although "--y" alone would be an error, and "--version --help" is version. After "--",
// "--help" is an ordinary argument and becomes the first script, hence run. No argument at all is
// usage, unlike "--quiet" alone, which is an error for want of a script.
const outcome_case outcome_cases[] = {
    {{}, parse_outcome::usage},
    {{"--help"}, parse_outcome::help},
    {{"--he"}, parse_outcome::help},
    {{"main", "--help"}, parse_outcome::help},
    {{"--help", "--y"}, parse_outcome::help},
    {{"--version"}, parse_outcome::version},
    {{"--version", "--help"}, parse_outcome::version},
    {{"--", "--help"}, parse_outcome::run},
};

TEST(Options, HelpAndVersionEndTheParseWhereTheyStand) {
    for (const outcome_case& c : outcome_cases) {
        SCOPED_TRACE(joined(c.args));
        EXPECT_EQ(c.outcome, parse(c.args).outcome);
    }
}

TEST(Options, DefaultsWithTheFirstScriptAlone) {
    const parse_result got = parse({"main"});
    ASSERT_EQ(parse_outcome::run, got.outcome);
    // Both sides take their defaults from run_options, so a default changed in the header would
    // still pass this line. The literal values below are what pin them down.
    expect_options(run_options{.first_script = "main"}, got.options);
    EXPECT_EQ(122, got.options.width);
    EXPECT_EQ(view_format::text, got.options.format);
    EXPECT_EQ(2, got.options.depth);
    EXPECT_EQ(0, got.options.jobs);
    EXPECT_FALSE(got.options.quiet);
    EXPECT_EQ(proc_naming::report, got.options.naming);
}

// getopt_long keeps its place in libc; a second parse must not start where the first ended.
TEST(Options, ParsingTwiceInOneProcessGivesTheSameAnswer) {
    // Mixes a short option with its value in the next argument, a long one with "=", and
    // positional arguments on both sides, so a parse starting at the wrong place would miss some
    // of them.
    const std::vector<std::string> args = {"main", "-j", "2", "--width=90", "extra.lst"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A new argv is built in each round from the same strings, so a difference between rounds
        // can come only from state kept in the process.
        const parse_result got = parse(args);
        ASSERT_EQ(parse_outcome::run, got.outcome) << got.message;
        expect_options(
            {.first_script = "main", .scripts_file = "extra.lst", .width = 90, .jobs = 2},
            got.options);
    }
    // An error ending a parse half-way, inside a cluster, leaves nothing for the next.
    EXPECT_EQ(parse_outcome::error, parse({"-Cx", "-5x", "main"}).outcome);
    // The call before stopped at "-5x" with the "x" still unread. If that place were kept, this
    // parse would go on from there instead of from its own first argument.
    EXPECT_EQ("main", parse({"main"}).options.first_script);
    // One more parse, with two positional arguments, shows that the count starts afresh as well.
    EXPECT_EQ(90, parse({"main", "90"}).options.width);
}

// By default GNU getopt_long moves arguments that are not options to the end of argv. That would
// put "--quiet" before "main" here, which is why the options stand between and after the
// positional arguments.
TEST(Options, ArgumentsAreNotReordered) {
    // Built directly instead of through parse(), whose argv is gone by the time it returns.
    command_line line({"main", "--quiet", "extra.lst", "--width", "90"});
    // A copy of the pointers, not of the characters: the comparison at the end is of addresses,
    // entry by entry with the closing null, so two arguments changing places would show.
    const std::vector<char*> before = line.argv;
    const parse_result got = parse_command_line(line.argc(), line.argv.data());
    ASSERT_EQ(parse_outcome::run, got.outcome);
    EXPECT_EQ(before, line.argv);
}

} // namespace
