// The site's pages of source: each script's text line by line, classes from the scanner's own
// rules, every call and named script a link, each definition with its callers, each problem
// at its line.
#include "report/site_writer.h"

#include "common/script_words.h"
#include "common/source_classes.h"
#include "report/html_writer.h"
#include "report/site_text.h"
#include "report/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace {

// Plans and writes the pages that show each script's source. plan_site gives each file a page and
// sorts the model's references, mentions, problems and definitions by page and by target.
// measure_page then turns a page's offsets into line numbers, and write_source_page writes the
// page from the same text. The line numbers are shared through plan.links, where 0 means not
// measured, so measure the pages before writing any page or the index; until then a link to a line
// falls back to the index or to plain text.
constexpr std::string_view STYLE_TEXT{SITE_STYLE, sizeof SITE_STYLE - 1};
// sizeof counts the zero that ends the array, hence the one taken off both lengths.
constexpr std::string_view SCRIPT_TEXT{SITE_SCRIPT, sizeof SITE_SCRIPT - 1};

// The longest file name a page may have: a file's own name may be as long as any folder
// takes, and ".html" must still fit.
constexpr std::size_t LONGEST_PAGE_NAME = 250;

// A folder or file name of a script's path as a name in the site, then suffix: "." left out,
// ".." and a leading "/" as names of their own, and a name that begins with "_" given one more,
// so no two paths meet. A name too long is cut before the suffix, which it always ends in.
std::string safe_component(std::string_view part, std::string_view suffix = {}) {
    if (part == "..")
        return "_up" + std::string(suffix);
    std::string safe;
    safe.reserve(part.size() + 1 + suffix.size());
    // A folder really named "_up" becomes "__up" and one named "_root" becomes "__root", so
    // neither can be taken for the names that stand for ".." and a leading "/".
    if (part.starts_with('_'))
        safe += '_';
    safe += part;
    if (safe.size() + suffix.size() > LONGEST_PAGE_NAME) {
        // Cut, with a hash of the whole name after it.
        std::uint64_t hash = 14695981039346656037ull;
        // The hash runs over the whole part and then the suffix, so two long names that differ
        // only after the cut still get different endings unless their hashes agree.
        for (const char c : part)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        for (const char c : suffix)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        constexpr char digits[] = "0123456789abcdef";
        // Leaves room for "~", sixteen digits and the suffix. With ".html" that is 250 - 17 - 5 =
        // 228 bytes of the name, and the result is exactly 250 long. The name is longer than this
        // whenever the branch is taken, so resize only ever shortens it.
        safe.resize(LONGEST_PAGE_NAME - 17 - suffix.size());
        safe += '~';
        // From the highest four bits to the lowest, so leading zeros are kept and the hash always
        // takes sixteen digits.
        for (int shift = 60; shift >= 0; shift -= 4)
            safe += digits[(hash >> shift) & 15];
    }
    safe += suffix;
    return safe;
}

// "src/" and the file's path made safe, without ".html"; the folders on the way are added.
std::string page_path(std::string_view file, std::vector<std::string>& folders,
                      std::unordered_map<std::string, bool>& known) {
    // For example, "lib/../main.sc" gives "src/lib/_up/main.sc.html" and adds the folders
    // "src/lib" and "src/lib/_up". A ".." stays a step of its own and is not resolved, so the page
    // cannot land outside "src".
    std::string path = "src";
    if (file.starts_with('/'))
        path += "/_root";
    std::size_t at = 0;
    while (at <= file.size()) {
        std::size_t slash = file.find('/', at);
        if (slash == std::string_view::npos)
            slash = file.size();
        const std::string_view part = file.substr(at, slash - at);
        // Once the last part is taken this is past the end of the file's path, which is what ends
        // the loop.
        at = slash + 1;
        if (part.empty() || part == ".")
            continue;
        // A slash was found after this part, so it is a folder; the last part is the file and
        // takes the suffix.
        if (slash < file.size()) {
            path += '/';
            path += safe_component(part);
            // emplace reports true only the first time a path is met. Each folder is listed once,
            // and a folder comes before those inside it.
            if (known.emplace(path, true).second)
                folders.push_back(path);
        } else {
            path += '/';
            path += safe_component(part, ".html");
        }
    }
    return path;
}

// A path as a URL path: every byte but a letter, digit, "-", ".", "_", "~" or "/" as %XX.
std::string url_path(std::string_view path) {
    // "a b" becomes "a%20b". No space, quote or angle bracket is left in the result, which matters
    // because the pages write their href values without quotes.
    constexpr char digits[] = "0123456789ABCDEF";
    std::string url;
    url.reserve(path.size());
    for (const char ch : path) {
        // Without the unsigned type, a byte from 0x80 up could be negative and index outside the
        // digits.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += ch;
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

} // namespace

// The plan points at the entries of xref, so xref must outlive it and its registries must not
// change meanwhile. The steps depend on each other: entries are numbered first, then pages are
// added, and only then are references and the rest sorted into them.
site_plan plan_site(const cross_reference& xref, const std::vector<std::string>& unused_files) {
    site_plan plan{.xref = xref, .ids = name_entries(xref)};
    plan.folders.push_back("src");
    // An entry's place in these four lists is later looked up with number_of, so the lists must
    // keep the order in which the registry is walked.
    for (const auto& [key, entry] : xref.scripts)
        plan.scripts.push_back(&entry);
    for (const auto& [key, entry] : xref.procs)
        plan.procs.push_back(&entry);
    for (const auto& [key, entry] : xref.unresolved_scripts)
        plan.unresolved_scripts.push_back(&entry);
    for (const auto& [key, entry] : xref.unresolved_procs)
        plan.unresolved_procs.push_back(&entry);

    const name_table& names = xref.names;
    std::unordered_map<std::string, bool> known_folders{{"src", true}};
    std::unordered_map<std::string, std::uint32_t> page_by_path;
    // Adds the page for a file, or finds the one its path already has, and returns its number. Two
    // scripts that lead to the same path share the page, which keeps the name and script of the
    // first.
    const auto add_page = [&](std::string_view file, std::string_view name, std::uint32_t script,
                              std::uint32_t unused) {
        std::string path = page_path(file, plan.folders, known_folders);
        const auto [it, added] =
            page_by_path.emplace(path, static_cast<std::uint32_t>(plan.pages.size()));
        if (added) {
            // Made before path is moved into the page.
            std::string href = url_path(path);
            plan.pages.push_back({std::string(file), std::move(path), std::move(href),
                                  std::string(name), script, unused});
        }
        return it->second;
    };
    // NO_NAME stands for a script without a page, which is how one with no file stays.
    plan.page_of_script.assign(plan.scripts.size(), NO_NAME);
    for (std::size_t s = 0; s < plan.scripts.size(); ++s) {
        if (!plan.scripts[s]->file.empty())
            plan.page_of_script[s] = add_page(plan.scripts[s]->file, plan.scripts[s]->name,
                                              static_cast<std::uint32_t>(s), NO_NAME);
    }
    // The two lists run side by side, a file and its name at the same index; whatever one has
    // beyond the other is left out.
    const std::size_t unused = std::min(unused_files.size(), xref.unused_scripts.size());
    plan.links.unused_pages.resize(unused);
    for (std::size_t i = 0; i < unused; ++i) {
        const std::uint32_t page = add_page(unused_files[i], xref.unused_scripts[i], NO_NAME,
                                            static_cast<std::uint32_t>(i));
        plan.links.unused_pages[i] = plan.pages[page].href;
    }
    plan.links.script_pages.resize(plan.scripts.size());
    for (std::size_t s = 0; s < plan.page_of_script.size(); ++s) {
        if (plan.page_of_script[s] != NO_NAME)
            plan.links.script_pages[s] = plan.pages[plan.page_of_script[s]].href;
    }

    // The page of the script that a place names, found through its folded name so that spelling in
    // another case leads to the same page. A number past the list means the script has no entry.
    const auto page_of_place = [&](std::uint32_t script) -> std::uint32_t {
        if (script == NO_NAME)
            return NO_NAME;
        const std::uint32_t s = xref.scripts.number_of(names.fold(script));
        return s < plan.page_of_script.size() ? plan.page_of_script[s] : NO_NAME;
    };
    // The per-page lists are sized here, so no page may be added after this point.
    plan.refs.resize(plan.pages.size());
    plan.probs.resize(plan.pages.size());
    plan.defs.resize(plan.pages.size());
    plan.callers.resize(plan.procs.size());
    plan.played_by.resize(plan.scripts.size());
    plan.unresolved.resize(plan.unresolved_procs.size());
    // Files each reference twice: under the page it was made on, for the links in the text, and
    // under what it names, for the lists of callers and players. The lists hold indexes into
    // xref.references.
    for (std::size_t i = 0; i < xref.references.size(); ++i) {
        const reference& ref = xref.references[i];
        const auto n = static_cast<std::uint32_t>(i);
        const std::uint32_t page = page_of_place(ref.from.script);
        // A reference of kind additional_file gets no link in the page's text, but it still counts
        // below towards the script it names.
        if (page != NO_NAME && ref.kind != reference_kind::additional_file)
            plan.refs[page].push_back(n);
        const std::uint32_t fold = names.fold(ref.target);
        if (ref.kind == reference_kind::proc_call) {
            // The numbers of the two registries are separate, so the list and the registry must be
            // chosen by the same test. Number 3 is one procedure among the known and another among
            // the unresolved.
            auto& lists = ref.resolved ? plan.callers : plan.unresolved;
            const std::uint32_t proc =
                ref.resolved ? xref.procs.number_of(fold) : xref.unresolved_procs.number_of(fold);
            if (proc < lists.size())
                lists[proc].push_back(n);
        } else if (ref.resolved) {
            const std::uint32_t script = xref.scripts.number_of(fold);
            if (script < plan.played_by.size())
                plan.played_by[script].push_back(n);
        }
    }
    plan.mentions.resize(plan.pages.size());
    for (std::size_t i = 0; i < xref.mentions.size(); ++i) {
        const std::uint32_t page = page_of_place(xref.mentions[i].from.script);
        if (page != NO_NAME)
            plan.mentions[page].push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t i = 0; i < xref.problems.size(); ++i) {
        const std::uint32_t page = page_of_place(xref.problems[i].at.script);
        if (page != NO_NAME)
            plan.probs[page].push_back(static_cast<std::uint32_t>(i));
    }
    plan.links.definition_lines.resize(plan.procs.size());
    for (std::size_t p = 0; p < plan.procs.size(); ++p) {
        const auto& definitions = plan.procs[p]->definitions;
        // One line for each definition, 0 until measure_page has run for the page it lies on.
        plan.links.definition_lines[p].assign(definitions.size(), 0);
        for (std::size_t d = 0; d < definitions.size(); ++d) {
            const std::uint32_t page = page_of_place(definitions[d].script);
            if (page != NO_NAME)
                plan.defs[page].emplace_back(static_cast<std::uint32_t>(p),
                                             static_cast<std::uint32_t>(d));
        }
    }
    // Each page's places in the order of their offsets: a problem is reported after the
    // statement that ended its own.
    for (auto& list : plan.refs) {
        // The page is written in one pass that moves through these lists beside the text, so they
        // must rise by offset. A stable sort leaves references at the same offset in the model's
        // order.
        std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
            return xref.references[a].from.offset < xref.references[b].from.offset;
        });
    }
    for (auto& list : plan.mentions) {
        std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
            return xref.mentions[a].from.offset < xref.mentions[b].from.offset;
        });
    }
    for (auto& list : plan.probs) {
        std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
            return xref.problems[a].at.offset < xref.problems[b].at.offset;
        });
    }
    for (auto& list : plan.defs) {
        // Pairs of a procedure's number and the index of one of its definitions. They were
        // gathered procedure by procedure and have to follow the text instead.
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return plan.procs[a.first]->definitions[a.second].offset <
                   plan.procs[b.first]->definitions[b.second].offset;
        });
    }
    plan.links.reference_lines.assign(xref.references.size(), 0);
    plan.links.problem_lines.assign(xref.problems.size(), 0);
    return plan;
}

namespace {

// Where each line of a text begins.
std::vector<std::uint32_t> line_starts(std::string_view text) {
    // "ab\ncd\n" gives 0 and 3: a line feed at the very end opens no further line, and put_lines
    // counts in the same way. An empty text has one line, starting at 0.
    std::vector<std::uint32_t> starts{0};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at != end) {
        const void* line_feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (line_feed == nullptr)
            break;
        at = static_cast<const char*>(line_feed) + 1;
        if (at != end)
            starts.push_back(static_cast<std::uint32_t>(at - text.data()));
    }
    return starts;
}

// The line, from 1, that offset lies on; one past the text is on the last line.
std::uint32_t line_of(const std::vector<std::uint32_t>& starts, std::uint32_t offset) {
    return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                      starts.begin());
}

} // namespace

// The text must be the one the page is written from, or links lead to the wrong lines. A
// reference, problem or definition belongs to at most one page, so no two pages fill the same
// slot.
void measure_page(site_plan& plan, std::size_t page, std::string_view text) {
    const std::vector<std::uint32_t> starts = line_starts(text);
    const cross_reference& xref = plan.xref;
    for (const std::uint32_t r : plan.refs[page])
        plan.links.reference_lines[r] = line_of(starts, xref.references[r].from.offset);
    for (const std::uint32_t p : plan.probs[page])
        plan.links.problem_lines[p] = line_of(starts, xref.problems[p].at.offset);
    for (const auto& [proc, d] : plan.defs[page])
        plan.links.definition_lines[proc][d] =
            line_of(starts, plan.procs[proc]->definitions[d].offset);
}

namespace {

// How many callers a definition line, and how many plays and reads a header, lists: a library
// called from every script would otherwise carry the whole application in its page. The
// index lists them all.
constexpr std::size_t LIST_CAP = 12;

// A header names this many of a page's procedures, and counts the rest.
constexpr std::size_t PROCEDURES_SHOWN = 1000;

// Used for a missing page, script and reference alike.
constexpr std::uint32_t NONE = NO_NAME;

enum class mark_kind : unsigned char { span, call };

// A stretch of the text written in an element of its own: a span of a source class, perhaps
// a link too (a literal that names a script), or the word of a call.
struct mark {
    // Offsets into the page's text, end being one past the last byte. The marks of a page are kept
    // sorted and apart from each other, which put_lines relies on.
    std::uint32_t start;
    std::uint32_t end;
    mark_kind kind;
    source_class cls;     // of a span; a call's is not read
    std::uint32_t ref;    // the reference it links to, or NONE
    bool mention = false; // ref is one of xref.mentions
};

// The element's name alone carries the class, so the spans need no class attribute. The return
// after the switch takes a value outside those listed.
constexpr std::string_view tag_of(source_class cls) {
    switch (cls) {
    case source_class::comment:
        return "i";
    case source_class::literal:
        return "q";
    case source_class::keyword:
        return "b";
    case source_class::reserved:
        return "em";
    case source_class::proc_name:
        return "dfn";
    case source_class::text_body:
        return "samp";
    case source_class::query_body:
        return "kbd";
    }
    return "span";
}

// What a byte of source shows as: itself, an escape, its code page 437 character or the
// picture of a control character. Tabs and line ends are the writer's.
constexpr std::array<std::string_view, 256> shown_bytes = [] {
    std::array<std::string_view, 256> shown{};
    constexpr std::string_view pictures[] = {
        "\u2400", "\u2401", "\u2402", "\u2403", "\u2404", "\u2405", "\u2406", "\u2407",
        "\u2408", "\u2409", "\u240a", "\u240b", "\u240c", "\u240d", "\u240e", "\u240f",
        "\u2410", "\u2411", "\u2412", "\u2413", "\u2414", "\u2415", "\u2416", "\u2417",
        "\u2418", "\u2419", "\u241a", "\u241b", "\u241c", "\u241d", "\u241e", "\u241f"};
    // Entries of plain bytes and of those from 0x80 up stay empty: put_text copies the former
    // straight from the source and takes the latter from cp437_utf8. A new byte to escape must be
    // left out of is_plain too, or this table is never asked about it.
    for (int c = 0; c < 32; ++c)
        shown[c] = pictures[c];
    shown[0x7F] = "\u2421";
    shown['&'] = "&amp;";
    shown['<'] = "&lt;";
    shown['>'] = "&gt;";
    return shown;
}();

bool is_plain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>'; }

// Writes one page and keeps references to the plan, the text and the output, which must outlive
// it. The head, the header and the lines are to be written in that order.
struct source_writer {
    const site_plan& plan;
    std::size_t page;
    const site_page& pg;
    std::string_view text;
    output& out;
    std::string root; // from this page to the site's root
    // Columns shown so far on the current line. put_lines sets it to 0 for each line and put_text
    // carries it from one stretch to the next, so tabs come out right across marks.
    std::size_t column = 0;

    // Source text, decoded and escaped, tabs to every eighth column.
    void put_text(std::size_t from, std::size_t to) {
        std::size_t at = from;
        while (at < to) {
            // Plain bytes are written as whole runs; only a byte that needs replacing is handled
            // by itself.
            const std::size_t run = at;
            while (at < to && is_plain(static_cast<unsigned char>(text[at])))
                ++at;
            if (at > run) {
                out.put(text.substr(run, at - run));
                column += at - run;
            }
            if (at == to)
                break;
            const auto c = static_cast<unsigned char>(text[at++]);
            if (c == '\t') {
                // At column 3 a tab takes five spaces, and at column 8 a full eight.
                const std::size_t spaces = 8 - column % 8;
                out.put_spaces(spaces);
                column += spaces;
            } else {
                out.put(c >= 0x80 ? cp437_utf8(c) : shown_bytes[c]);
                // One column for a byte, however many bytes its escape or UTF-8 form takes.
                ++column;
            }
        }
    }

    void put_index_link(std::string_view id) {
        out.put(root);
        out.put(SITE_INDEX);
        out.put('#');
        out.put(id);
    }

    // Another page, from this one's folder.
    void put_page_href(std::uint32_t to) {
        // From "src/a/x.sc.html" to "src/b/y.sc.html" the common part is "src/", one folder is
        // left to climb out of, and the link is "../b/y.sc.html".
        const std::string& there = plan.pages[to].href;
        const std::string& here = pg.href;
        std::size_t common = 0; // after the last "/" of the folders both lie in
        for (std::size_t i = 0; i < here.size() && i < there.size() && here[i] == there[i]; ++i) {
            // Moves only past a "/", so folders "ab" and "ac" do not count as sharing "a".
            if (here[i] == '/')
                common = i + 1;
        }
        for (std::size_t i = common; i < here.size(); ++i) {
            if (here[i] == '/')
                out.put("../");
        }
        out.put(std::string_view(there).substr(common));
    }

    // The address of a line of a page.
    void put_line_href(std::uint32_t to_page, std::uint32_t line) {
        if (to_page != page)
            put_page_href(to_page);
        out.put("#L");
        out.put_number(line);
    }

    std::uint32_t page_of_script_id(std::uint32_t script) const {
        const std::uint32_t s = plan.xref.scripts.number_of(plan.xref.names.fold(script));
        return s < plan.page_of_script.size() ? plan.page_of_script[s] : NONE;
    }

    // Where a reference leads: the definition called, the script named, or the index.
    void put_target_href(const reference& ref) {
        const cross_reference& xref = plan.xref;
        const std::uint32_t fold = xref.names.fold(ref.target);
        if (ref.kind == reference_kind::proc_call || ref.kind == reference_kind::mention) {
            // A mention is resolved when its procedure has an entry.
            const bool defined = ref.kind == reference_kind::mention
                                     ? xref.procs.number_of(fold) < plan.procs.size()
                                     : ref.resolved;
            // A call or mention of a procedure without an entry goes to its place among the
            // unresolved names, or to that section as a whole when it has no number there.
            if (!defined) {
                const std::uint32_t n = xref.unresolved_procs.number_of(fold);
                put_index_link(n < plan.ids.unresolved_procs.size() ? plan.ids.unresolved_procs[n]
                                                                    : "unresolved");
                return;
            }
            const std::uint32_t n = xref.procs.number_of(fold);
            // Only a single definition can be linked to directly. With several, or with a line not
            // yet measured, the link goes to the procedure's entry in the index.
            if (n < plan.procs.size() && plan.procs[n]->definitions.size() == 1) {
                const definition_site& site = plan.procs[n]->definitions[0];
                const std::uint32_t to = page_of_script_id(site.script);
                const std::uint32_t line = plan.links.definition_lines[n][0];
                if (to != NONE && line != 0) {
                    put_line_href(to, line);
                    return;
                }
            }
            put_index_link(n < plan.ids.procs.size() ? plan.ids.procs[n] : "procedures");
            return;
        }
        if (!ref.resolved) {
            const std::uint32_t n = xref.unresolved_scripts.number_of(fold);
            put_index_link(n < plan.ids.unresolved_scripts.size() ? plan.ids.unresolved_scripts[n]
                                                                  : "unresolved");
            return;
        }
        const std::uint32_t n = xref.scripts.number_of(fold);
        const std::uint32_t to = n < plan.page_of_script.size() ? plan.page_of_script[n] : NONE;
        // A script without a page is shown in the index, and a script that names itself links to
        // the top of its own page.
        if (to == NONE) {
            put_index_link(n < plan.ids.scripts.size() ? plan.ids.scripts[n] : "scripts");
        } else if (to == page) {
            out.put('#');
        } else {
            put_page_href(to);
        }
    }

    // A link to the line a reference was made on, named by its script and line.
    void put_place(std::uint32_t r) {
        const cross_reference& xref = plan.xref;
        const reference& ref = xref.references[r];
        const std::uint32_t to = page_of_script_id(ref.from.script);
        const std::uint32_t line = plan.links.reference_lines[r];
        // Without a page or a measured line there is no anchor to lead to, so the place is written
        // as plain text with the line the model recorded.
        const bool linked = to != NONE && line != 0;
        if (linked) {
            out.put("<a href=");
            put_line_href(to, line);
            out.put('>');
        }
        put_html_text(out, xref.names.text(ref.from.script));
        out.put(':');
        out.put_number(linked ? line : static_cast<std::uint32_t>(ref.from.line));
        if (linked)
            out.put("</a>");
    }

    void put_places(const std::vector<std::uint32_t>& refs, std::string_view index_id) {
        // With 15 references the first 12 are written, then "and 3 more" as a link to the entry in
        // the index. An empty list writes nothing.
        const std::size_t shown = std::min(refs.size(), LIST_CAP);
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0)
                out.put(' ');
            put_place(refs[i]);
        }
        if (refs.size() > shown) {
            out.put(" <a href=");
            put_index_link(index_id);
            out.put(">and ");
            out.put_number(static_cast<long long>(refs.size() - shown));
            out.put(" more</a>");
        }
    }

    void put_head();
    void put_header();
    std::vector<mark> marks() const;
    std::vector<mark> with_mentions(std::vector<mark> all) const;
    void put_lines();
};

void source_writer::put_head() {
    // The policy lets style and script come only from the site's own files, so anything written
    // inline into a page would not take effect. That is why both are linked below.
    out.put("<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>\n"
            "<meta http-equiv=Content-Security-Policy content=\"default-src 'none'; "
            "script-src 'self'; style-src 'self'; base-uri 'none'; form-action 'none'\">\n"
            "<meta name=viewport content=\"width=device-width,initial-scale=1\">\n<title>");
    put_html_text(out, pg.name);
    out.put(" \u00b7 ");
    put_html_text(out, pg.file);
    out.put("</title>\n<link rel=stylesheet href=");
    out.put(root);
    out.put(SITE_STYLE_FILE);
    out.put(">\n<script src=");
    out.put(root);
    out.put(SITE_SCRIPT_FILE);
    out.put(" defer></script>\n</head>\n");
}

void source_writer::put_header() {
    const cross_reference& xref = plan.xref;
    // No entry means a page for an unused script. add_page is given either a script number or an
    // unused number, so when the first is NONE the second is valid.
    const script_entry* entry = pg.script != NONE ? plan.scripts[pg.script] : nullptr;
    const bool dead = entry != nullptr && entry->dead;
    out.put(entry == nullptr ? "<body class=u>\n" : dead ? "<body class=z>\n" : "<body>\n");
    out.put("<header><nav><a href=");
    out.put(root);
    out.put(SITE_INDEX);
    out.put(">Module cross reference</a> \u203a <a href=");
    put_index_link(entry != nullptr ? std::string_view(plan.ids.scripts[pg.script])
                                    : std::string_view(plan.ids.unused[pg.unused]));
    out.put('>');
    put_html_text(out, pg.name);
    out.put("</a></nav>\n<h1>");
    put_html_text(out, pg.name);
    out.put(" <small>");
    put_html_text(out, pg.file);
    out.put("</small></h1>\n");
    if (entry == nullptr)
        out.put("<p class=k>Unused: no script plays or reads it, and it was not read.</p>\n");
    else if (dead)
        out.put("<p class=k>Dead: reached, but nothing live leads to it.</p>\n");
    out.put("<dl>");
    if (entry != nullptr) {
        const std::vector<std::uint32_t>& refs = plan.played_by[pg.script];
        std::vector<std::uint32_t> played;
        std::vector<std::uint32_t> read;
        std::vector<std::uint32_t> listed;
        for (const std::uint32_t r : refs) {
            // Three lists from one: plays, scripts named as additional files, and every other
            // kind, which counts as a read.
            const reference_kind kind = xref.references[r].kind;
            (kind == reference_kind::play              ? played
             : kind == reference_kind::additional_file ? listed
                                                       : read)
                .push_back(r);
        }
        const std::string& id = plan.ids.scripts[pg.script];
        // The first script is tested before the entry points, so it gets its own wording even when
        // USER is among its callers too.
        if (name_compare(entry->name, xref.first_script) == 0)
            out.put("<dt>first script<dd>the run starts here");
        else if (const std::uint32_t user = find_fold(xref.names, USER);
                 user != NO_FOLD && name_set_holds(xref.names, entry->called_by, user))
            out.put("<dt>entry point<dd>the run starts here too, as at every script of the "
                    "folder");
        if (!played.empty()) {
            out.put("<dt>played by<dd>");
            put_places(played, id);
        }
        if (!read.empty()) {
            out.put("<dt>read by<dd>");
            put_places(read, id);
        }
        if (!listed.empty()) {
            out.put("<dt>listed in<dd>");
            put_places(listed, id);
        }
        if (entry->read_failed)
            out.put("<dt>read<dd class=x>failed: the model holds what was read before");
    }
    const auto& defs = plan.defs[page];
    // The lines written here come from plan.links, so measure_page must have run for this page
    // already.
    if (!defs.empty()) {
        out.put("<dt>procedures<dd>");
        const std::size_t shown = std::min(defs.size(), PROCEDURES_SHOWN);
        for (std::size_t i = 0; i < shown; ++i) {
            const auto [proc, d] = defs[i];
            const std::uint32_t line = plan.links.definition_lines[proc][d];
            if (i > 0)
                out.put(' ');
            out.put(plan.procs[proc]->dead ? "<a class=z href=#L" : "<a href=#L");
            out.put_number(line);
            out.put('>');
            put_html_text(out, plan.procs[proc]->name);
            out.put("</a>");
        }
        if (defs.size() > shown) {
            out.put(" <em>and ");
            out.put_number(static_cast<long long>(defs.size() - shown));
            out.put(" more</em>");
        }
    }
    if (!plan.probs[page].empty()) {
        out.put("<dt>problems<dd class=x>");
        out.put_number(static_cast<long long>(plan.probs[page].size()));
        out.put(" (marked at their lines)");
    }
    out.put("</dl></header>\n");
}

// Merges the classified spans with the page's references in one pass over both, each sorted by
// offset. The result is sorted and free of overlaps, and with_mentions keeps it so.
std::vector<mark> source_writer::marks() const {
    const cross_reference& xref = plan.xref;
    const std::vector<source_span> spans = classify_source(text, xref.naming == proc_naming::full);
    std::vector<mark> all;
    all.reserve(spans.size() + plan.refs[page].size());
    const auto& refs = plan.refs[page];
    std::size_t r = 0;
    // Literal spans meet the references of their literals in offset order; calls lie between.
    for (const source_span& span : spans) {
        // References that lie before this span. Of these only calls become marks; the others are
        // passed over.
        while (r < refs.size() && xref.references[refs[r]].from.offset < span.offset) {
            const reference& ref = xref.references[refs[r]];
            const std::uint32_t at = ref.from.offset;
            if (ref.kind == reference_kind::proc_call && at < text.size() &&
                has_class(text[at], LETTER)) {
                std::uint32_t end = at + 1;
                // A reference gives only the start of the called word, so its end is found by
                // reading on.
                while (end < text.size() && has_class(text[end], WORD))
                    ++end;
                // Keeps a word out when it would run into this span or lies inside the one before
                // it.
                if (end <= span.offset && (all.empty() || all.back().end <= at))
                    all.push_back({at, end, mark_kind::call, source_class::comment, refs[r]});
            }
            ++r;
        }
        std::uint32_t linked = NONE;
        if (span.cls == source_class::literal) {
            // A reference made by a literal starts one byte after the span, past the opening
            // quote: a span at 10 meets a reference at 11. When several share the literal, the
            // last that is not a call gives the link.
            while (r < refs.size() && xref.references[refs[r]].from.offset == span.offset + 1) {
                if (xref.references[refs[r]].kind != reference_kind::proc_call)
                    linked = refs[r];
                ++r;
            }
        }
        all.push_back({span.offset, span.offset + span.length, mark_kind::span, span.cls, linked});
    }
    // The calls after the last span, under the same conditions.
    for (; r < refs.size(); ++r) {
        const reference& ref = xref.references[refs[r]];
        const std::uint32_t at = ref.from.offset;
        if (ref.kind != reference_kind::proc_call || at >= text.size() ||
            !has_class(text[at], LETTER) || (!all.empty() && all.back().end > at))
            continue;
        std::uint32_t end = at + 1;
        while (end < text.size() && has_class(text[end], WORD))
            ++end;
        all.push_back({at, end, mark_kind::call, source_class::comment, refs[r]});
    }
    return with_mentions(std::move(all));
}

// The words of the page's READLIB and WRITELIB lists that name a procedure the model knows,
// as links beside the other marks; a word that lies in another mark keeps that one.
std::vector<mark> source_writer::with_mentions(std::vector<mark> all) const {
    const cross_reference& xref = plan.xref;
    const auto& mentions = plan.mentions[page];
    if (mentions.empty())
        return all;
    std::vector<mark> merged;
    merged.reserve(all.size() + mentions.size());
    std::size_t k = 0;
    for (const std::uint32_t i : mentions) {
        const reference& ref = xref.mentions[i];
        const std::uint32_t at = ref.from.offset;
        if (at >= text.size() || !has_class(text[at], LETTER))
            continue;
        const std::uint32_t fold = xref.names.fold(ref.target);
        // A name in neither registry has nothing to link to and stays plain text.
        if (xref.procs.number_of(fold) >= plan.procs.size() &&
            xref.unresolved_procs.number_of(fold) >= plan.ids.unresolved_procs.size())
            continue;
        std::uint32_t end = at + 1;
        while (end < text.size() && has_class(text[end], WORD))
            ++end;
        // Marks that end before this word go first, which keeps the merged list in order.
        while (k < all.size() && all[k].end <= at)
            merged.push_back(all[k++]);
        // Left out when the next mark starts inside the word or the last one written reaches into
        // it, as it does when the same word is mentioned twice.
        if ((k < all.size() && all[k].start < end) || (!merged.empty() && merged.back().end > at))
            continue;
        // The final true says that the number is an index into xref.mentions and not into
        // xref.references.
        merged.push_back({at, end, mark_kind::call, source_class::comment, i, true});
    }
    while (k < all.size())
        merged.push_back(all[k++]);
    return merged;
}

void source_writer::put_lines() {
    const cross_reference& xref = plan.xref;
    const std::vector<mark> all = marks();
    const auto& defs = plan.defs[page];
    const auto& probs = plan.probs[page];
    // The stretches of dead procedures: from PROC to the ENDPROC after it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> dead;
    for (const auto& [proc, d] : defs) {
        if (!plan.procs[proc]->dead)
            continue;
        const std::uint32_t start = plan.procs[proc]->definitions[d].offset;
        // Without an ENDPROC the stretch runs to the end of the text.
        std::uint32_t end = static_cast<std::uint32_t>(text.size());
        // The first mark that starts after the definition's own offset, so the search for ENDPROC
        // begins behind it.
        const auto after =
            std::lower_bound(all.begin(), all.end(), start,
                             [](const mark& m, std::uint32_t at) { return m.start <= at; });
        for (auto it = after; it != all.end(); ++it) {
            if (it->kind == mark_kind::span && it->cls == source_class::keyword &&
                classify_word(text.substr(it->start, it->end - it->start)) == TOK_ENDPROC) {
                end = it->start;
                break;
            }
        }
        dead.emplace_back(start, end);
    }
    out.put("<main>\n");
    // These four positions, in marks, definitions, problems and dead stretches, only move forward,
    // which is why the lists have to be sorted.
    std::size_t m = 0;
    std::size_t d = 0;
    std::size_t pr = 0;
    std::size_t z = 0;
    std::uint32_t line = 0;
    std::size_t start = 0;
    const std::size_t size = text.size();
    // The second condition gives an empty text its one line, so that the anchor L1 exists.
    while (start < size || (size == 0 && line == 0)) {
        ++line;
        const void* line_feed = std::memchr(text.data() + start, '\n', size - start);
        const std::size_t stop =
            line_feed == nullptr
                ? size
                : static_cast<std::size_t>(static_cast<const char*>(line_feed) - text.data());
        // A carriage return just before the line feed belongs to the line end and is not shown.
        // One elsewhere stays and appears as its picture.
        std::size_t shown = stop;
        if (line_feed != nullptr && shown > start && text[shown - 1] == '\r')
            --shown;
        // A stretch ends where its ENDPROC starts, so the line of the ENDPROC still counts as
        // dead.
        while (z < dead.size() && dead[z].second < start)
            ++z;
        const bool in_dead = z < dead.size() && dead[z].first <= stop;
        // Testing against the end of the line is enough, because definitions on earlier lines have
        // been passed by then.
        const auto def_on_line = [&](std::size_t i) {
            return i < defs.size() &&
                   plan.procs[defs[i].first]->definitions[defs[i].second].offset <= stop;
        };
        const auto problem_on_line = [&](std::size_t i) {
            return i < probs.size() && xref.problems[probs[i]].at.offset <= stop;
        };
        // Read before the loops below move on, since the line's classes are written ahead of the
        // notes beneath it.
        const bool has_problem = problem_on_line(pr);
        const bool has_def = def_on_line(d);
        out.put("<p id=L");
        out.put_number(line);
        if (in_dead || has_problem || has_def) {
            out.put(" class=\"");
            out.put(in_dead ? "z " : "");
            out.put(has_problem ? "e " : "");
            out.put(has_def ? "f" : "");
            out.put('"');
        }
        out.put("><a href=#L");
        out.put_number(line);
        out.put('>');
        out.put_number(line);
        out.put("</a>");
        column = 0;
        std::size_t at = start;
        while (m < all.size() && all[m].end <= start)
            ++m;
        while (m < all.size() && all[m].start < shown) {
            const mark& k = all[m];
            // A mark is clipped to the line. A comment over three lines is written as three
            // elements, each closed before its line ends.
            const std::size_t from = std::max<std::size_t>(k.start, start);
            const std::size_t to = std::min<std::size_t>(k.end, shown);
            if (from > at)
                put_text(at, from);
            // A literal over many lines links on its first: its target's address may be as
            // long as the literal itself.
            const bool linked = k.ref != NONE && k.start >= start;
            if (linked) {
                out.put("<a href=");
                put_target_href(k.mention ? xref.mentions[k.ref] : xref.references[k.ref]);
                out.put('>');
            }
            if (k.kind == mark_kind::span) {
                out.put('<');
                out.put(tag_of(k.cls));
                out.put('>');
            }
            put_text(from, to);
            if (k.kind == mark_kind::span) {
                out.put("</");
                out.put(tag_of(k.cls));
                out.put('>');
            }
            if (linked)
                out.put("</a>");
            at = to;
            // The mark goes on, so it stays current for the next line. If nothing but the line end
            // was left of it, the skip at the start of that line drops it.
            if (k.end > shown)
                break; // on to the next line
            ++m;
        }
        if (at < shown)
            put_text(at, shown);
        out.put('\n');
        // The notes follow the line's text, one for each definition on it.
        for (; def_on_line(d); ++d) {
            const std::uint32_t proc = defs[d].first;
            const proc_entry& entry = *plan.procs[proc];
            out.put(entry.dead ? "<div class=\"c z\">" : "<div class=c>");
            if (entry.dead)
                out.put("dead: nothing live calls it \u00b7 ");
            if (entry.definitions.size() > 1) {
                out.put("<a href=");
                put_index_link(plan.ids.procs[proc]);
                out.put('>');
                out.put_number(static_cast<long long>(entry.definitions.size()));
                out.put(" definitions</a> \u00b7 ");
            }
            // Callers are kept for a procedure and not for a definition, so several definitions of
            // one name all show the same list.
            const auto& callers = plan.callers[proc];
            if (callers.empty()) {
                out.put("called from nowhere");
            } else {
                out.put("called by ");
                put_places(callers, plan.ids.procs[proc]);
            }
            out.put("</div>\n");
        }
        for (; problem_on_line(pr); ++pr) {
            out.put("<div class=m>problems with ");
            const problem& p = xref.problems[probs[pr]];
            out.put(statement_name(p.statement));
            out.put(p.statement == statement_kind::autolib ? " statement" : " expression");
            out.put("</div>\n");
        }
        if (line_feed == nullptr)
            break;
        start = stop + 1;
    }
    out.put("</main>\n");
}

} // namespace

void write_source_page(const site_plan& plan, std::size_t page, std::string_view text,
                       bool read_whole, output& out) {
    const site_page& pg = plan.pages[page];
    source_writer w{plan, page, pg, text, out, {}};
    // One step up for each "/" of the page's path: "src/lib/main.sc.html" has two, so its root is
    // "../../".
    for (const char c : pg.path)
        if (c == '/')
            w.root += "../";
    w.put_head();
    w.put_header();
    if (!read_whole)
        out.put("<p class=\"k x\">The file could not be read to its end: what was read is "
                "shown.</p>\n");
    w.put_lines();
    out.put("</body></html>\n");
    out.flush();
}

// The index is written with the default options and takes its page addresses and line numbers from
// plan.links as they stand at this call.
void write_site_index(const site_plan& plan, output& out, worker_pool* pool) {
    write_html(plan.xref, {}, out, &plan.links, pool);
}

// A view of a constant array, good for as long as the program runs.
std::string_view site_style() { return STYLE_TEXT; }
std::string_view site_script() { return SCRIPT_TEXT; }
