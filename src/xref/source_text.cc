// Lines of a text by offset, counted once when they are kept.
#include "xref/source_text.h"

#include <algorithm>
#include <cstring>

static bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

static std::string_view trimmed(std::string_view line) {
    while (!line.empty() && is_blank_byte(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank_byte(line.back()))
        line.remove_suffix(1);
    return line;
}

void keep_lines(script_sources& sources, std::uint32_t script_fold, std::string_view text,
                std::vector<std::uint32_t>& offsets) {
    std::sort(offsets.begin(), offsets.end());
    std::vector<kept_line>& kept = sources.lines[script_fold];
    // One walk over the text up to the last offset, a line feed at a time.
    std::size_t begin = 0;
    int line = 1;
    for (const std::uint32_t offset : offsets) {
        const std::size_t at = std::min<std::size_t>(offset, text.size());
        if (!kept.empty() && at >= kept.back().begin && at <= kept.back().end)
            continue;
        for (;;) {
            const void* feed = std::memchr(text.data() + begin, '\n', text.size() - begin);
            const std::size_t end =
                feed == nullptr ? text.size() : static_cast<const char*>(feed) - text.data();
            if (at <= end || feed == nullptr) {
                // The last line holds every offset past the end as well.
                const std::uint32_t last =
                    feed == nullptr ? UINT32_MAX : static_cast<std::uint32_t>(end);
                kept.push_back({static_cast<std::uint32_t>(begin), last, line,
                                std::string(trimmed(text.substr(begin, end - begin)))});
                break;
            }
            begin = end + 1;
            ++line;
        }
    }
}

source_line find_line(const script_sources& sources, std::uint32_t script_fold,
                      std::uint32_t offset) {
    const auto found = sources.lines.find(script_fold);
    if (found == sources.lines.end())
        return {};
    const std::vector<kept_line>& kept = found->second;
    // The first line that ends at or after offset.
    const auto it =
        std::lower_bound(kept.begin(), kept.end(), offset,
                         [](const kept_line& l, std::uint32_t at) { return l.end < at; });
    if (it == kept.end() || it->begin > offset)
        return {};
    return {it->line, it->text};
}

std::string_view file_of(const cross_reference& xref, const script_sources& sources,
                         std::uint32_t script_fold) {
    if (const script_entry* script = xref.scripts.lookup_fold(script_fold))
        return script->file;
    if (script_fold == find_fold(xref.names, COMMAND_LINE))
        return sources.additional_file;
    return {};
}
