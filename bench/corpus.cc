// Synthetic DOS applications. Each file draws from its own random stream, seeded by the
// corpus seed and the file's number, so any file can be made alone and in any order.
#include "corpus.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace {

// Builds each script as text in memory from a file number alone. make_corpus_file turns the
// options into a layout, then hands the number to menu_file, library_file or spare_file. Each of
// these fills a script_builder, whose line() adds and counts the text, and finish() moves the
// bytes out. Every random choice in a file advances the builder's one stream, so adding, dropping
// or reordering a draw changes what follows in that file. Names come from shared helpers, so a
// call or PLAY in one file matches the definition in another.
constexpr int MENU_FANOUT = 8;
constexpr int UNDEFINED_POOL = 40; // undefined procedures that many scripts share
constexpr int MISSING_LIBRARY_POOL = 10;

const char* const proc_suffixes[] = {"Init", "Show", "Edit", "Check", "Total", "Print"};
const char* const library_suffixes[] = {"Fmt",   "Sum",  "Pick", "Open",
                                        "Close", "Find", "Load", "Save"};
const char* const tables[] = {"Orders", "Customer", "Stock", "Invoice", "Vendors", "Parts"};
const char* const fields[] = {"Order No", "Cust No", "Amount", "Date", "Qty", "Price"};
// These stand both after a semicolon and inside double quotes, so a phrase must not hold a double
// quote. Some hold semicolons or parentheses, which are plain text in a string.
const char* const phrases[] = {
    "Check the totals before the report is printed",
    "Esc leaves the form without saving",
    "The old menus used F10; keep both (for now)",
    "Called from the main menu and from the batch run",
    "Do not change: the month-end job depends on this",
    "Fields are checked again by the form's valid check",
};

struct random_stream {
    std::uint64_t state;
    std::uint64_t next() {
        // splitmix64: the same sequence on every platform and compiler
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be above zero. The remainder is taken unsigned, so the result can't
    // be negative.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // chance(30) is true for the draws 0 to 29. It uses up one draw whatever the answer.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }
};

struct layout {
    corpus_shape shape;
    int menus;
    int libraries;
    int spares;
    int digits; // of a menu number
    int lines;
    std::uint64_t seed;
};

// Settles the counts that the names and file numbers rest on: 1000 scripts give 1000 menus, 5
// libraries and 10 spares. The lower bounds keep every count positive, which below() needs, and
// make library 1 always exist.
layout layout_of(const corpus_options& options) {
    layout l;
    l.shape = options.shape;
    l.menus = std::max(1, options.scripts);
    l.libraries = std::max(2, l.menus / 200);
    l.spares = std::max(1, l.menus / 100);
    // Five digits serve up to 99999 menus; 100000 takes six. All menu names of one corpus thus
    // have the same width.
    l.digits = std::max(5, static_cast<int>(std::to_string(l.menus).size()));
    l.lines = options.lines > 0 ? options.lines : default_lines(options.shape);
    l.seed = options.seed;
    return l;
}

// The attribute lets the compiler check the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return std::string(buffer, static_cast<std::size_t>(std::max(0, n)));
}

std::string upper(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change, so digits and the dot of a file name stay, and the locale
        // plays no part.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string menu_name(const layout& l, int menu) { return format("menu%0*d", l.digits, menu); }
std::string library_name(int library) { return format("lib%03d", library); }

// The procedures of a script: main is menu 0.
std::string menu_proc(const layout& l, int menu, int which) {
    // Menu 3 with which = 1 gives M00003Show at five digits; main's procedures start with M00000.
    return format("M%0*d%s", l.digits, menu, proc_suffixes[which]);
}

std::string library_proc(int library, int which) {
    return format("L%03d%s", library, library_suffixes[which]);
}

int procs_per_menu(const layout& l) { return l.shape == corpus_shape::chain ? 1 : 3; }

// Wide numbers the tree level by level: main has 1 to 8, menu 1 has 9 to 16, menu 2 has 17 to 24.
// A menu without children gets an empty list, and menu_block then writes nothing.
std::vector<int> children_of(const layout& l, int menu) {
    std::vector<int> children;
    switch (l.shape) {
    case corpus_shape::wide:
        for (int i = menu * MENU_FANOUT + 1; i <= menu * MENU_FANOUT + MENU_FANOUT; ++i) {
            // The last parent may have fewer than eight children, and menus past it have none.
            if (i <= l.menus)
                children.push_back(i);
        }
        break;
    case corpus_shape::chain:
        if (menu == 0) {
            for (int i = 1; i <= l.menus; ++i)
                children.push_back(i);
        }
        break;
    case corpus_shape::deep:
        if (menu < l.menus)
            children.push_back(menu + 1);
        break;
    }
    return children;
}

// The menu whose procedures a menu calls besides its own: its parent in the tree.
int elder_of(const layout& l, int menu) {
    if (menu == 0)
        return 0;
    // For wide this undoes the numbering of children_of: 9 and 16 both give 1, and 17 gives 2. In
    // a chain it is the menu that main plays just before this one.
    return l.shape == corpus_shape::wide ? (menu - 1) / MENU_FANOUT : menu - 1;
}

// Collects the text of one file. Each push() needs its pop(), and menu and library must be set
// before the first statement, since the calls are named from them.
struct script_builder {
    script_builder(const layout& lay, std::uint64_t seed) : l(lay), random{seed} {}
    // Held by reference, so the layout must outlive the builder.
    const layout& l;
    random_stream random;
    std::string bytes;
    int lines = 0;
    std::vector<bool> indent; // per level: a tab, or two spaces
    int menu = 0;             // whose procedures are "own"; -1 in a library
    int library = 0;          // the library read, whose procedures are called

    // The text must hold no line break of its own, or the count in lines, which all the length
    // targets use, would be too low.
    void line(std::string_view text) {
        for (const bool tab : indent)
            bytes += tab ? "\t" : "  ";
        bytes += text;
        bytes += "\r\n";
        ++lines;
    }
    // The style is drawn once per level and kept until pop(), so the lines of a block line up.
    void push() { indent.push_back(random.chance(30)); }
    void pop() { indent.pop_back(); }

    // Keywords come in the three spellings old scripts use.
    std::string keyword(const char* upper_text) {
        std::string word = upper_text;
        // Styles 0 and 3 both leave capitals, so half the keywords stay as given; 1 gives "query"
        // and 2 gives "Query". The shift is applied without a test, so the word must be all
        // capital letters.
        const int style = random.below(4);
        if (style == 1) {
            for (char& c : word)
                c = static_cast<char>(c - 'A' + 'a');
        } else if (style == 2) {
            for (std::size_t i = 1; i < word.size(); ++i)
                word[i] = static_cast<char>(word[i] - 'A' + 'a');
        }
        return word;
    }

    std::string literal_of_script(const std::string& name) {
        // The reference is matched without regard to case.
        return random.chance(10) ? upper(name) : name;
    }

    // In a library or a spare script menu is -1, so all three kinds end at the library call.
    // Procedure 0 of the elder exists in every shape, and 8 is the number of procedures
    // library_file writes.
    std::string some_defined_call() {
        const int kind = random.below(3);
        if (kind == 0 && menu >= 0)
            return menu_proc(l, menu, random.below(procs_per_menu(l)));
        if (kind == 1 && menu >= 0)
            return menu_proc(l, elder_of(l, menu), 0);
        return library_proc(library, random.below(8));
    }

    // Adds between one line and the six of the IF block, so a length target can be passed by up to
    // five lines.
    void statement() {
        switch (random.below(16)) {
        case 0:
        case 1:
            line(format("; %s", random.pick(phrases)));
            break;
        case 2:
            line(format("msg = \"%s\"", random.pick(phrases)));
            break;
        case 3:
            line("name = UPPER(SUBSTR(name, 1, 20)) + SPACES(5)");
            break;
        case 4:
            line(format("@ %d, %d ?? FORMAT(\"W20\", total) + STRVAL(ROUND(amount, 2))",
                        random.below(24), random.below(60)));
            break;
        case 5:
            line(format("result = %s(x, %d)", some_defined_call().c_str(), random.below(10)));
            break;
        case 6:
            line(format("%s(msg)", some_defined_call().c_str()));
            break;
        case 7:
            // Names run from Legacy00 to Legacy39, and no generated file defines them.
            line(
                format("Legacy%02d(x, \"%s\")", random.below(UNDEFINED_POOL), random.pick(tables)));
            break;
        case 8:
            line("IF ISBLANK([" + std::string(random.pick(fields)) + "]) THEN");
            push();
            line(format("MESSAGE \"%s\"", random.pick(phrases)));
            line("SLEEP 2000");
            pop();
            line("ELSE");
            push();
            line(format("total = total + %s([Amount])", some_defined_call().c_str()));
            pop();
            line("ENDIF");
            break;
        case 9:
            line("WHILE x < MAX(count, 10)");
            push();
            line("x = x + 1");
            line("MOVETO [" + std::string(random.pick(fields)) + "]");
            pop();
            line("ENDWHILE");
            break;
        case 10: {
            // Nothing inside a query is code, calls and PLAY included.
            const char* table = random.pick(tables);
            line(keyword("QUERY"));
            // Padding to nine columns keeps the first bar in place for each table; the longest
            // name has eight letters.
            line(format(" %-9s| %s | Amount    | Date", table, random.pick(fields)));
            line(format(" %-9s| Check    | Calc(%d)  | > 1/1/90", "", random.below(9)));
            line(keyword("ENDQUERY"));
            break;
        }
        case 11:
            line(keyword("TEXT"));
            // The call and the PLAY are bait: inside a TEXT block they are text, and a scanner
            // that takes them for code finds references that don't exist.
            line(" Old note: Helper(1) and PLAY \"nothing\" used to run from here;");
            line(format(" see %s (the month-end menu).", random.pick(tables)));
            line(keyword("ENDTEXT"));
            break;
        case 12:
            line(format("VIEW \"%s\"", random.pick(tables)));
            break;
        case 13:
            line(format("MESSAGE \"Total: \", total, \" (\", count, \" items)\""));
            break;
        case 14:
            line("ECHO OFF  ; keep the screen still");
            break;
        default:
            line("CLEAR");
            line("CANCELEDIT");
            break;
        }
    }

    // The target is a line count of the whole file, not a number of lines to add. At or past it
    // nothing is written.
    void statements_until(int target) {
        while (lines < target)
            statement();
    }

    // Takes four lines besides the body, which is the 4 per procedure that menu_file and
    // library_file set aside.
    void procedure(const std::string& name, int body_lines) {
        line(keyword("PROC") + " " + name + "(mode, x)");
        push();
        line("PRIVATE msg, total, name");
        statements_until(lines + body_lines);
        line("RETURN total");
        pop();
        line(keyword("ENDPROC"));
    }

    void play_line(const std::string& literal) { line(keyword("PLAY") + " \"" + literal + "\""); }

    // The menu of a script: one choice per script it plays, each played by name.
    void menu_block(const std::vector<int>& children) {
        // With n children the block takes 10 + 3n lines; menu_file reserves room for it, so a
        // change here belongs there too.
        if (children.empty())
            return;
        line("WHILE TRUE");
        push();
        line("CLEAR");
        line("SHOWMENU");
        push();
        for (int child : children)
            line(format("\"Choice%d\" : \"Open %s\",", child, menu_name(l, child).c_str()));
        line("\"Quit\" : \"Back\"");
        pop();
        line("TO choice");
        line("SWITCH");
        push();
        for (int child : children) {
            // The label must equal the one in SHOWMENU above, as the choice is compared by its
            // text.
            line(format("CASE choice = \"Choice%d\" :", child));
            push();
            play_line(literal_of_script(menu_name(l, child)));
            pop();
        }
        line("CASE choice = \"Quit\" :");
        push();
        line("QUITLOOP");
        pop();
        pop();
        line("ENDSWITCH");
        pop();
        line("ENDWHILE");
    }

    void header(const std::string& name, const char* what) {
        line(format("; %s.sc - %s", name.c_str(), what));
        line("; ------------------------------------------------------------------");
        line(format("; %s", random.pick(phrases)));
        line(";");
    }

    // References that are meant to fail: a missing script, a missing library, an expression.
    void loose_ends(int number) {
        // The four draws are independent, so a script may get all of these or none. The menu's
        // number in the name gives each script its own missing target, while the oldlib names are
        // shared.
        if (random.chance(12))
            play_line(format("gone%0*d", l.digits, number));
        if (random.chance(5))
            line(format("%s \"oldlib%02d\"", keyword("READLIB").c_str(),
                        random.below(MISSING_LIBRARY_POOL)));
        if (random.chance(4)) {
            line(keyword("PLAY") + " basedir + choice");
            line("CLEAR");
        }
        if (random.chance(8))
            line(format("Gone%0*dX(total)", l.digits, number));
    }
};

std::string upper_file_name(std::string name) { return upper(std::move(name)); }

// Comes last, as it moves the bytes out of the builder. The Ctrl-Z follows the final CR LF and
// isn't counted as a line.
corpus_file finish(script_builder& b, std::string file_name) {
    corpus_file file;
    file.file_name = std::move(file_name);
    file.lines = b.lines;
    file.bytes = std::move(b.bytes);
    // Some DOS editors end a file with Ctrl-Z.
    if (b.random.chance(10))
        file.bytes += '\x1A';
    return file;
}

corpus_file menu_file(const layout& l, int menu) {
    // Library and spare files add an offset to this sum, so that menu 1, library 1 and spare 1
    // don't share a stream. Unsigned overflow just wraps.
    script_builder b(l, l.seed * 0x100000001B3ull + static_cast<std::uint64_t>(menu));
    b.menu = menu;
    b.library = 1 + b.random.below(l.libraries);
    const std::string name = menu == 0 ? "main" : menu_name(l, menu);
    b.header(name, menu == 0 ? "start of the application" : "a menu");

    b.line(format("%s \"%s\" %s, %s", b.keyword("READLIB").c_str(),
                  b.literal_of_script(library_name(b.library)).c_str(),
                  library_proc(b.library, 0).c_str(), library_proc(b.library, 1).c_str()));
    if (b.random.chance(25))
        b.line(format("%s = \"%s\"", b.keyword("AUTOLIB").c_str(),
                      library_name(1 + b.random.below(l.libraries)).c_str()));

    const std::vector<int> children = children_of(l, menu);
    const bool long_main = l.shape == corpus_shape::chain && menu == 0;
    const int procs = procs_per_menu(l);
    // What the menu block and the closing lines take; the rest is shared out.
    const int fixed = long_main ? 0 : 12 + 3 * static_cast<int>(children.size());
    // A wide menu of 200 lines with eight children and no AUTOLIB has 5 lines so far and 36 fixed:
    // (200 - 5 - 36 - 12) / 4 = 36 per body. The extra share is for the statements after the menu.
    // A chain menu of 20 lines comes to 0 and is raised to 2.
    const int body = std::max(2, (l.lines - b.lines - fixed - 4 * procs) / (procs + 1));
    for (int p = 0; p < procs; ++p)
        b.procedure(menu_proc(l, menu, p), body);

    // The main of a chain plays its menus straight down, so its length grows with their number and
    // can far exceed l.lines.
    if (long_main) {
        for (int child : children)
            b.play_line(b.literal_of_script(menu_name(l, child)));
    } else {
        b.menu_block(children);
    }
    b.loose_ends(menu);
    // Leaves one line for RETURN, and adds at least one statement even when the file is already
    // long enough.
    b.statements_until(std::max(b.lines + 1, l.lines - 1));
    b.line("RETURN");

    std::string file_name = name + ".sc";
    // Menus 3, 10, 17 and so on are stored as MENU00003.SC, while most references stay lower case.
    // Main has number 0 and keeps main.sc.
    if (menu % 7 == 3)
        file_name = upper_file_name(file_name);
    return finish(b, file_name);
}

corpus_file library_file(const layout& l, int library) {
    script_builder b(l, l.seed * 0x100000001B3ull + 0x5EED0000ull +
                            static_cast<std::uint64_t>(library));
    // With no menu of its own, a library calls only its own procedures.
    b.menu = -1;
    b.library = library;
    const std::string name = library_name(library);
    b.header(name, "procedure library");
    const int procs = 8;
    // No filler follows the procedures, so the length is approximate: 200 lines give (200 - 4 -
    // 32) / 8 = 20 per body, and 20 lines give the least, 2.
    const int body = std::max(2, (l.lines - b.lines - 4 * procs) / procs);
    for (int p = 0; p < procs; ++p)
        b.procedure(library_proc(library, p), body);
    std::string file_name = name + ".sc";
    if (library % 3 == 1)
        file_name = upper_file_name(file_name);
    return finish(b, file_name);
}

// A script nothing plays: left over from an older version of the application.
corpus_file spare_file(const layout& l, int spare) {
    script_builder b(l, l.seed * 0x100000001B3ull + 0xC0FFEE0000ull +
                            static_cast<std::uint64_t>(spare));
    b.menu = -1;
    b.library = 1;
    const std::string name = format("spare%0*d", l.digits, spare);
    b.header(name, "no longer used");
    // Plays a menu that exists, so the spare script has a reference out though none leads in.
    b.play_line(menu_name(l, 1 + b.random.below(l.menus)));
    b.statements_until(10);
    std::string file_name = name + ".sc";
    if (spare % 2 == 0)
        file_name = upper_file_name(file_name);
    return finish(b, file_name);
}

} // namespace

int default_lines(corpus_shape shape) { return shape == corpus_shape::chain ? 20 : 200; }

// The 1 is main: 1000 scripts make 1 + 1000 + 5 + 10 = 1016 files.
int corpus_file_count(const corpus_options& options) {
    const layout l = layout_of(options);
    return 1 + l.menus + l.libraries + l.spares;
}

// The number must be from 0 to the count less one; it isn't checked.
corpus_file make_corpus_file(const corpus_options& options, int number) {
    const layout l = layout_of(options);
    if (number <= l.menus)
        return menu_file(l, number);
    // Libraries and spares count from 1 again. With 1000 scripts, 1003 is library 3 and 1008 is
    // spare 3.
    number -= l.menus;
    if (number <= l.libraries)
        return library_file(l, number);
    return spare_file(l, number - l.libraries);
}
