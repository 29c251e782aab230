// The tags view: pseudo-tags, then one line per tag, sorted as readers search a file marked
// sorted without regard to case.
#include "report/tags_writer.h"

#include "common/dos_files.h"
#include "common/version.h"
#include "report/blocks.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// A pattern holds at most this much of its line: a minified script's one line would otherwise
// be written whole for each definition on it. The line field still finds the rest.
constexpr std::size_t PATTERN_LIMIT = 96;

struct tag_line {
    std::string_view name;
    std::string_view file;
    bool dot_slash;           // "./" first: the file begins with "~"
    std::string_view pattern; // the defining line, unescaped; empty: found by line
    bool whole_line;          // the pattern is the whole line, "$" after it
    int line;                 // a script's is 1
    char kind;                // 'p' procedure, 's' script
    std::string_view field;   // "procedure" or "script"
    std::string_view value;   // the report's name
    std::uint32_t number;     // in the order made: a procedure's first definition first
};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The escapes a reader decodes in a name: \t \r \n \\ \a \b \v \f, and \x with two hex digits
// below 0x80.
bool starts_escape(std::string_view rest) {
    if (rest.empty())
        return false;
    switch (rest[0]) {
    case 't':
    case 'r':
    case 'n':
    case '\\':
    case 'a':
    case 'b':
    case 'v':
    case 'f':
        return true;
    case 'x':
        return rest.size() >= 3 && rest[1] >= '0' && rest[1] <= '7' && is_hex_digit(rest[2]);
    default:
        return false;
    }
}

// Readers fold to upper case, ASCII letters only, and compare bytes as unsigned.
unsigned char fold_upper(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

bool fold_less(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = fold_upper(a[i]);
        const unsigned char y = fold_upper(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Folded name first, as the binary search wants; the rest only makes the order one order.
bool tag_less(const tag_line& a, const tag_line& b) {
    if (fold_less(a.name, b.name))
        return true;
    if (fold_less(b.name, a.name))
        return false;
    if (a.name != b.name)
        return a.name < b.name;
    if (a.kind != b.kind)
        return a.kind < b.kind;
    return a.number < b.number;
}

// What a user types for Init(): the report's name without its parentheses, for a definition
// that did not keep its word.
std::string_view proc_tag_name(std::string_view name) {
    if (name.size() > 2 && name.ends_with("()"))
        name.remove_suffix(2);
    return name;
}

// A field value is written with its backslashes doubled, which readers decode; a control
// character could only be written as an escape that not every reader decodes.
bool can_be_field_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return is_control(static_cast<unsigned char>(c)); });
}

// The line up to its first control character other than a tab, and at most PATTERN_LIMIT bytes.
std::string_view pattern_of(std::string_view line, bool& whole) {
    std::size_t end = 0;
    while (end < line.size() && end < PATTERN_LIMIT &&
           (line[end] == '\t' || !is_control(static_cast<unsigned char>(line[end]))))
        ++end;
    whole = end == line.size();
    return line.substr(0, end);
}

struct tag_list {
    std::vector<tag_line> lines;
    long long omitted = 0;
};

void add_tag(tag_list& tags, tag_line tag) {
    if (!can_be_tag_name(tag.name) || !can_be_tag_file(tag.file) ||
        !can_be_field_value(tag.value)) {
        ++tags.omitted;
        return;
    }
    tag.dot_slash = tag.file.front() == '~';
    tag.number = static_cast<std::uint32_t>(tags.lines.size());
    tags.lines.push_back(tag);
}

tag_list collect_tags(const cross_reference& xref, worker_pool* pool) {
    const name_table& names = xref.names;
    tag_list tags;
    for (const auto& [key, entry] : xref.scripts) {
        const std::string_view name = entry.name;
        add_tag(tags, {name.substr(dos_name_start(name)),
                       entry.file,
                       false,
                       {},
                       false,
                       1,
                       's',
                       "script",
                       name,
                       0});
    }
    for (const auto& [key, entry] : xref.procs) {
        for (const definition_site& site : entry.definitions) {
            const script_entry* script = find_script(xref, names.text(site.script));
            tag_line tag{!site.written.empty() ? site.written : proc_tag_name(entry.name),
                         script != nullptr ? std::string_view(script->file) : "",
                         false,
                         {},
                         false,
                         site.line,
                         'p',
                         "procedure",
                         entry.name,
                         0};
            tag.pattern = pattern_of(site.line_text, tag.whole_line);
            add_tag(tags, tag);
        }
    }
    // The order is one order (see tag_less): a stable sort gives it as any sort would.
    parallel_stable_sort(pool, tags.lines, tag_less);
    return tags;
}

void put_pseudo_tag(output& out, std::string_view name, std::string_view value,
                    std::string_view comment) {
    out.put("!_");
    out.put(name);
    out.put('\t');
    out.put(value);
    out.put("\t/");
    out.put(comment);
    out.put("/\n");
}

// /^text$/ searched for as written: only "\\", the delimiter, and a "^" or "$" where they
// would anchor are special to the search.
void put_pattern(output& out, std::string_view text, bool whole_line) {
    out.put("/^");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '/' || (c == '^' && i == 0) || (c == '$' && i + 1 == text.size()))
            out.put('\\');
        out.put(c);
    }
    if (whole_line)
        out.put('$');
    out.put('/');
}

void put_field_value(output& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\')
            out.put('\\');
        out.put(c);
    }
}

void put_tag(output& out, const tag_line& tag) {
    out.put(tag.name);
    out.put('\t');
    if (tag.dot_slash)
        out.put("./");
    out.put(tag.file);
    out.put('\t');
    if (tag.pattern.empty())
        out.put_number(tag.line);
    else
        put_pattern(out, tag.pattern, tag.whole_line);
    out.put(";\"\t");
    out.put(tag.kind);
    if (tag.kind == 'p') {
        out.put("\tline:");
        out.put_number(tag.line);
    }
    out.put('\t');
    out.put(tag.field);
    out.put(':');
    put_field_value(out, tag.value);
    out.put('\n');
}

} // namespace

bool can_be_tag_name(std::string_view text) {
    if (text.empty() || text[0] == ' ' || text[0] == '!')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_control(static_cast<unsigned char>(text[i])))
            return false;
        if (text[i] == '\\' && starts_escape(text.substr(i + 1)))
            return false;
    }
    return true;
}

bool can_be_tag_file(std::string_view text) {
    if (text.empty())
        return false; // never read: nowhere to jump to
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_control(static_cast<unsigned char>(c)) || c == '`' || c == '[' || c == '{')
            return false;
        if (c == '$' && i + 1 < text.size() && (is_name_char(text[i + 1]) || text[i + 1] == '{'))
            return false;
    }
    return true;
}

void write_tags(const cross_reference& xref, output& out, worker_pool* pool) {
    const tag_list tags = collect_tags(xref, pool);
    put_pseudo_tag(out, "TAG_FILE_FORMAT", "2", "");
    put_pseudo_tag(out, "TAG_FILE_SORTED", "2", "0=unsorted, 1=sorted, 2=foldcase");
    put_pseudo_tag(out, "TAG_PROGRAM_NAME", "kobril", "");
    put_pseudo_tag(out, "TAG_PROGRAM_VERSION", kobril_version, "");
    out.put("!_TAG_KOBRIL_OMITTED\t");
    out.put_number(tags.omitted);
    out.put("\t/tags left out: a name or file a tag line cannot hold or an editor would expand/\n");
    // Lines a block holds.
    constexpr std::size_t BLOCK_TAGS = 512;
    put_in_blocks(pool, out, tags.lines.size(), BLOCK_TAGS,
                  [&](std::size_t begin, std::size_t end, output& into) {
                      for (std::size_t i = begin; i < end; ++i)
                          put_tag(into, tags.lines[i]);
                  });
    out.flush();
}
