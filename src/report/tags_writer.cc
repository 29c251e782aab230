// The tags view: pseudo-tags, then one line per tag, sorted as readers search a file marked
// sorted without regard to case.
#include "report/tags_writer.h"

#include "common/version.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

struct tag_line {
    std::string_view name;
    std::string_view file;
    int line;
    char kind;            // 'p' procedure, 's' script
    std::uint32_t number; // in the order made: a procedure's first definition before the others
};

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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

// What a user types for Init(): the report's name without its parentheses.
std::string_view proc_tag_name(std::string_view name) {
    if (name.size() > 2 && name.ends_with("()"))
        name.remove_suffix(2);
    return name;
}

struct tag_list {
    std::vector<tag_line> lines;
    long long omitted = 0;
};

void add_tag(tag_list& tags, std::string_view name, std::string_view file, int line, char kind) {
    if (!can_be_tag_name(name) || !can_be_tag_file(file)) {
        ++tags.omitted;
        return;
    }
    tags.lines.push_back({name, file, line, kind, static_cast<std::uint32_t>(tags.lines.size())});
}

tag_list collect_tags(const cross_reference& xref) {
    tag_list tags;
    for (const auto& [key, entry] : xref.scripts)
        add_tag(tags, entry.name, entry.file, 1, 's');
    for (const auto& [key, entry] : xref.procs) {
        const std::string_view name = proc_tag_name(entry.name);
        for (const definition_site& site : entry.definitions) {
            const script_entry* script = find_script(xref, xref.names.text(site.script));
            add_tag(tags, name, script != nullptr ? std::string_view(script->file) : "", site.line,
                    'p');
        }
    }
    std::sort(tags.lines.begin(), tags.lines.end(), tag_less);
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
    return std::none_of(text.begin(), text.end(), [](char c) {
        return is_control(static_cast<unsigned char>(c)) || c == '$' || c == '`';
    });
}

void write_tags(const cross_reference& xref, output& out) {
    const tag_list tags = collect_tags(xref);
    put_pseudo_tag(out, "TAG_FILE_FORMAT", "2", "");
    put_pseudo_tag(out, "TAG_FILE_SORTED", "2", "0=unsorted, 1=sorted, 2=foldcase");
    put_pseudo_tag(out, "TAG_PROGRAM_NAME", "kobril", "");
    put_pseudo_tag(out, "TAG_PROGRAM_VERSION", kobril_version, "");
    out.put("!_TAG_KOBRIL_OMITTED\t");
    out.put_number(tags.omitted);
    out.put("\t/tags left out: a name or file a tag line cannot hold/\n");
    for (const tag_line& tag : tags.lines) {
        out.put(tag.name);
        out.put('\t');
        out.put(tag.file);
        out.put('\t');
        out.put_number(tag.line);
        out.put(";\"\t");
        out.put(tag.kind);
        out.put('\n');
    }
    out.flush();
}
