// The command line: options taken out by getopt_long, then the positional arguments by count.
#include "run/options.h"

#include <array>

#include <getopt.h>

#include <string_view>
#include <vector>

static constexpr int MIN_WIDTH = 80;
static constexpr int MAX_WIDTH = 32767;
// Numbers of options saturate here, as the width does: no count needs more.
static constexpr int MAX_NUMBER = 32767;

// Values of the options that have no one-letter form; those that have one use the letter.
enum : int {
    OPT_FORMAT = 256,
    OPT_FOCUS,
    OPT_DEPTH,
    OPT_DIRECTION,
    OPT_WIDTH,
    OPT_SCRIPTS_FILE,
    OPT_QUIET,
    OPT_FULL_NAMES,
    OPT_HELP,
    OPT_VERSION,
    OPT_CALLERS,
    OPT_CALLEES,
    OPT_REFERENCES,
    OPT_DEFINITION,
    OPT_DEAD,
    OPT_TREE,
    OPT_REVERSE,
    OPT_ALL,
    OPT_PROBLEMS,
    OPT_LOG,
    OPT_NO_LOG,
};

// Entries in the table of long options, its closing null entry included.
static constexpr std::size_t OPTION_COUNT = 25;

// The long options, made where they are used: a table of pointers kept in the program would be
// data the loader writes.
static std::array<option, OPTION_COUNT> long_options() {
    return {{
        {"format", required_argument, nullptr, OPT_FORMAT},
        {"output", required_argument, nullptr, 'o'},
        {"focus", required_argument, nullptr, OPT_FOCUS},
        {"depth", required_argument, nullptr, OPT_DEPTH},
        {"direction", required_argument, nullptr, OPT_DIRECTION},
        {"width", required_argument, nullptr, OPT_WIDTH},
        {"scripts-file", required_argument, nullptr, OPT_SCRIPTS_FILE},
        {"directory", required_argument, nullptr, 'C'},
        {"quiet", no_argument, nullptr, OPT_QUIET},
        {"full-names", no_argument, nullptr, OPT_FULL_NAMES},
        {"jobs", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {"callers", required_argument, nullptr, OPT_CALLERS},
        {"callees", required_argument, nullptr, OPT_CALLEES},
        {"references", required_argument, nullptr, OPT_REFERENCES},
        {"definition", required_argument, nullptr, OPT_DEFINITION},
        {"dead", no_argument, nullptr, OPT_DEAD},
        {"tree", optional_argument, nullptr, OPT_TREE},
        {"reverse", no_argument, nullptr, OPT_REVERSE},
        {"all", no_argument, nullptr, OPT_ALL},
        {"problems", no_argument, nullptr, OPT_PROBLEMS},
        {"log", required_argument, nullptr, OPT_LOG},
        {"no-log", no_argument, nullptr, OPT_NO_LOG},
        {nullptr, 0, nullptr, 0},
    }};
}

// "-": every argument that is no option comes back in its place as value 1, so no reordering
// is needed and POSIXLY_CORRECT cannot stop options at the first script. ":": a missing value
// is told apart from an unknown option, and getopt_long itself says nothing.
static constexpr char SHORT_OPTIONS[] = "-:o:C:j:";

// The one of values whose name_of is name, as an option's value names it.
template <typename value_type, std::size_t count>
static bool value_named(std::string_view name, const value_type (&values)[count],
                        std::string_view (*name_of)(value_type), value_type& value) {
    for (const value_type v : values) {
        if (name == name_of(v)) {
            value = v;
            return true;
        }
    }
    return false;
}

// The view a --format value names.
static bool format_named(std::string_view name, view_format& format) {
    constexpr view_format formats[] = {view_format::text, view_format::json, view_format::dot,
                                       view_format::tags, view_format::html, view_format::site};
    return value_named(name, formats, view_format_name, format);
}

// The calls a --direction value names.
static bool direction_named(std::string_view name, focus_direction& direction) {
    constexpr focus_direction directions[] = {focus_direction::callers, focus_direction::callees,
                                              focus_direction::both};
    return value_named(name, directions, focus_direction_name, direction);
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The leading decimal digits, saturating rather than wrapping, and never below the minimum.
static int parse_width(const char* text) {
    int value = 0;
    for (; is_digit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > MAX_WIDTH)
            value = MAX_WIDTH;
    }
    return value < MIN_WIDTH ? MIN_WIDTH : value;
}

// Digits and nothing else, saturating; false for anything else, the empty text included.
static bool parse_number(std::string_view text, int& value) {
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (!is_digit(c))
            return false;
        value = value * 10 + (c - '0');
        if (value > MAX_NUMBER)
            value = MAX_NUMBER;
    }
    return true;
}

// The long name of the option val, or null.
static const char* option_name(int val) {
    for (const option& o : long_options()) {
        if (o.name != nullptr && o.val == val)
            return o.name;
    }
    return nullptr;
}

// What a value of the option must be, for the message that says it is missing or bad.
static std::string_view value_wanted(int val) {
    switch (val) {
    case OPT_FORMAT:
        return "one of text, json, dot, tags, html, site";
    case 'o':
    case OPT_SCRIPTS_FILE:
    case OPT_LOG:
        return "a file name";
    case OPT_FOCUS:
    case OPT_CALLERS:
    case OPT_CALLEES:
    case OPT_REFERENCES:
    case OPT_DEFINITION:
    case OPT_TREE:
        return "a name";
    case OPT_DIRECTION:
        return "one of callers, callees, both";
    case OPT_DEPTH:
    case OPT_WIDTH:
        return "a number";
    case 'C':
        return "a directory";
    case 'j':
        return "a positive number";
    default:
        return "a value";
    }
}

// The option as the user wrote it: "-o" for the letter, "--output" for a word or its prefix.
static std::string spelling(int val, bool as_letter) {
    if (as_letter)
        return std::string("-") + static_cast<char>(val);
    const char* name = option_name(val);
    return std::string("--") + (name != nullptr ? name : "?");
}

static void fail(parse_result& result, std::string message) {
    result.outcome = parse_outcome::error;
    result.message = "kobril: " + std::move(message);
}

static void fail_value(parse_result& result, const std::string& name, int val, const char* value) {
    std::string message = name + " needs " + std::string(value_wanted(val));
    if (value != nullptr && *value != '\0')
        message += ", not '" + std::string(value) + "'";
    fail(result, std::move(message));
}

// An argument getopt_long did not take: unknown, ambiguous, or a value where none belongs.
static void fail_option(parse_result& result, const char* arg, int optopt_value) {
    if (const char* known = option_name(optopt_value)) {
        fail(result, std::string("--") + known + " takes no value");
        return;
    }
    if (optopt_value != 0) {
        fail(result, "unknown option '-" + std::string(1, static_cast<char>(optopt_value)) + "'");
        return;
    }
    std::string_view typed = arg;
    typed = typed.substr(0, typed.find('='));
    const std::string_view prefix = typed.substr(2);
    if (prefix.empty()) {
        fail(result, "unknown option '" + std::string(arg) + "'");
        return;
    }
    std::string candidates;
    for (const option& o : long_options()) {
        if (o.name != nullptr && std::string_view(o.name).starts_with(prefix))
            candidates += std::string(candidates.empty() ? "" : ", ") + "--" + o.name;
    }
    if (candidates.find(',') != std::string::npos)
        fail(result, "ambiguous option '" + std::string(typed) + "' (" + candidates + ")");
    else
        fail(result, "unknown option '" + std::string(typed) + "'");
}

static query_kind query_of(int val) {
    switch (val) {
    case OPT_CALLERS:
        return query_kind::callers;
    case OPT_CALLEES:
        return query_kind::callees;
    case OPT_REFERENCES:
        return query_kind::references;
    default:
        return query_kind::definition;
    }
}

// One question a run: the same one asked again takes the last name, as any repeated option.
static bool take_query(parse_result& result, query_kind kind, const std::string& name,
                       const char* value) {
    run_options& options = result.options;
    if (options.query != query_kind::none && options.query != kind) {
        fail(result, options.query_option + " and " + name + " ask two questions: give one");
        return false;
    }
    options.query = kind;
    options.query_option = name;
    options.query_name = value;
    return true;
}

// Which options were given, for those whose meaning depends on others.
struct options_given {
    bool width = false;
    bool scripts = false;
    bool depth = false;
    bool direction = false;
    bool focus = false;
};

// Stores one option's value; false, with the message filled, when the value is bad.
static bool take_option(parse_result& result, int val, const std::string& name, const char* value,
                        options_given& given) {
    run_options& options = result.options;
    const bool empty = value == nullptr || *value == '\0';
    int number = 0;
    switch (val) {
    case OPT_FORMAT:
        if (!empty && format_named(value, options.format))
            return true;
        break;
    case 'o':
        if (empty)
            break;
        options.output = value;
        return true;
    case OPT_SCRIPTS_FILE:
        if (empty)
            break;
        options.scripts_file = value;
        given.scripts = true;
        options.scripts_file_named = true;
        return true;
    case OPT_FOCUS:
        if (empty)
            break;
        options.focus = value;
        given.focus = true;
        return true;
    case 'C':
        if (empty)
            break;
        options.directory = value;
        return true;
    case OPT_DEPTH:
        if (!parse_number(value, number))
            break;
        options.depth = number;
        options.depth_given = true;
        given.depth = true;
        return true;
    case OPT_DIRECTION:
        if (empty || !direction_named(value, options.direction))
            break;
        given.direction = true;
        return true;
    case OPT_WIDTH:
        if (!parse_number(value, number))
            break;
        options.width = number < MIN_WIDTH ? MIN_WIDTH : number;
        given.width = true;
        return true;
    case 'j':
        if (!parse_number(value, number) || number == 0)
            break;
        options.jobs = number;
        return true;
    case OPT_QUIET:
        options.quiet = true;
        return true;
    case OPT_CALLERS:
    case OPT_CALLEES:
    case OPT_REFERENCES:
    case OPT_DEFINITION:
        if (empty)
            break;
        return take_query(result, query_of(val), name, value);
    case OPT_DEAD:
        return take_query(result, query_kind::dead, name, "");
    case OPT_TREE:
        // --tree alone starts at the first script; --tree= names nothing.
        if (value != nullptr && empty)
            break;
        return take_query(result, query_kind::tree, name, value != nullptr ? value : "");
    case OPT_REVERSE:
        options.reverse = true;
        return true;
    case OPT_ALL:
        options.all = true;
        return true;
    case OPT_PROBLEMS:
        options.problems = true;
        return true;
    case OPT_FULL_NAMES:
        options.naming = proc_naming::full;
        return true;
    // Of --log and --no-log the last counts, as of any repeated option.
    case OPT_LOG:
        if (empty)
            break;
        options.log = value;
        options.no_log = false;
        return true;
    case OPT_NO_LOG:
        options.log.clear();
        options.no_log = true;
        return true;
    default:
        break;
    }
    fail_value(result, name, val, value);
    return false;
}

// The arguments left once the options are out, read as if they had been the only ones.
static void take_positional(run_options& options, const std::vector<const char*>& args,
                            bool width_given, bool scripts_given) {
    options.first_script = args[0];
    int width = options.width;
    std::string scripts_file;
    if (args.size() == 2) {
        if (is_digit(args[1][0]))
            width = parse_width(args[1]);
        else if (is_letter(args[1][0]))
            scripts_file = args[1];
    } else if (args.size() == 3) {
        if (is_digit(args[2][0]))
            width = parse_width(args[2]);
        if (is_letter(args[1][0]))
            scripts_file = args[1];
    }
    // An option names its value outright, so it wins over a guess from first characters.
    if (!width_given)
        options.width = width;
    if (!scripts_given)
        options.scripts_file = scripts_file;
}

// What a question may be asked with: an option it would not honour is refused, not ignored.
static bool check_query(parse_result& result, const options_given& given) {
    const run_options& options = result.options;
    const bool tree = options.query == query_kind::tree;
    if (options.query == query_kind::none) {
        if (options.reverse)
            fail(result, "--reverse needs --tree");
        else if (options.problems)
            fail(result, "--problems needs a question: --callers, --callees, --references, "
                         "--definition, --dead or --tree");
        else if (options.format == view_format::site && options.output.empty())
            fail(result, "--format=site needs -o DIR");
        else if (!options.log.empty() && options.log == options.output)
            fail(result, "--log and --output name the same file: give two");
        else
            return true;
        return false;
    }
    const std::string& question = options.query_option;
    if (!options.log.empty())
        fail(result, question + " writes no log: it takes no --log");
    else if (options.reverse && !tree)
        fail(result, "--reverse needs --tree");
    else if (options.format != view_format::text && options.format != view_format::json)
        fail(result, question + " answers as text or json, not " +
                         std::string(view_format_name(options.format)));
    else if (given.focus || given.direction)
        fail(result, question + " answers for its name alone: it takes no " +
                         (given.focus ? "--focus" : "--direction"));
    else if (given.depth && !tree)
        fail(result, question + " takes no --depth: only --tree has levels");
    else if (given.width)
        fail(result, question + " takes no --width: only the report has one");
    else
        return true;
    return false;
}

// A focus narrows the views that hold a graph of calls; the text report and the tags file have
// none, and the depth and direction mean nothing without a focus.
static bool focus_fits(parse_result& result, const options_given& given) {
    const run_options& options = result.options;
    const bool focus = !options.focus.empty();
    const char* option = focus ? "--focus" : given.depth ? "--depth" : "--direction";
    // A question says for itself what it takes.
    if ((!focus && !given.depth && !given.direction) || options.query != query_kind::none)
        return true;
    if (options.format == view_format::text || options.format == view_format::tags ||
        options.format == view_format::site) {
        fail(result, std::string(option) + " works only with --format=dot, json or html");
        return false;
    }
    if (!focus) {
        fail(result, std::string(option) + " works only with --focus");
        return false;
    }
    return true;
}

parse_result parse_command_line(int argc, char** argv) {
    parse_result result;
    if (argc < 2) {
        result.outcome = parse_outcome::usage;
        return result;
    }
    std::vector<const char*> positional;
    options_given given;
    const std::array<option, OPTION_COUNT> options_table = long_options();
    // getopt_long keeps its place in libc's variables; 0 starts a fresh parse.
    optind = 0;
    opterr = 0;
    for (;;) {
        int long_index = -1;
        const int val = getopt_long(argc, argv, SHORT_OPTIONS, options_table.data(), &long_index);
        if (val == -1)
            break;
        if (val == 1) {
            positional.push_back(optarg);
            result.positional.emplace_back(optarg);
            continue;
        }
        if (val == '?') {
            fail_option(result, argv[optind - 1], optopt);
            return result;
        }
        if (val == ':') {
            const std::string_view arg = argv[optind - 1];
            fail_value(result, spelling(optopt, !arg.starts_with("--")), optopt, nullptr);
            return result;
        }
        if (val == OPT_HELP || val == OPT_VERSION) {
            result.outcome = val == OPT_HELP ? parse_outcome::help : parse_outcome::version;
            return result;
        }
        result.given.push_back(spelling(val, long_index < 0));
        if (!take_option(result, val, result.given.back(), optarg, given))
            return result;
    }
    // After "--" every argument is positional, even one that begins with "-".
    for (int i = optind; i < argc; ++i) {
        positional.push_back(argv[i]);
        result.positional.emplace_back(argv[i]);
    }
    // "lsp" is a command wherever it stands among the options: the server checks the rest.
    if (!positional.empty() && std::string_view(positional[0]) == "lsp")
        return result;
    if (positional.empty()) {
        fail(result, "no first script given");
        return result;
    }
    if (!check_query(result, given) || !focus_fits(result, given))
        return result;
    take_positional(result.options, positional, given.width, given.scripts);
    return result;
}
