// Lines of the kept texts, by offset.
#include "xref/source_text.h"

#include <algorithm>
#include <cstring>

static bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

source_line find_line(line_finder& finder, std::uint32_t script_fold, std::uint32_t offset) {
    const auto text_at = finder.sources.texts.find(script_fold);
    if (text_at == finder.sources.texts.end())
        return {};
    const std::string& text = text_at->second;
    auto [ends_at, made] = finder.line_ends.try_emplace(script_fold);
    std::vector<std::uint32_t>& ends = ends_at->second;
    if (made) {
        for (const char* at = text.data();
             (at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at)));
             ++at)
            ends.push_back(static_cast<std::uint32_t>(at - text.data()));
    }
    const std::size_t at = std::min<std::size_t>(offset, text.size());
    // The line holding at is the one after every line feed before it.
    const auto next = std::lower_bound(ends.begin(), ends.end(), at);
    const std::size_t begin = next == ends.begin() ? 0 : *(next - 1) + 1;
    const std::size_t end = next == ends.end() ? text.size() : *next;
    std::string_view line = std::string_view(text).substr(begin, end - begin);
    while (!line.empty() && is_blank_byte(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank_byte(line.back()))
        line.remove_suffix(1);
    return {static_cast<int>(next - ends.begin()) + 1, line};
}

std::string_view file_of(const cross_reference& xref, const script_sources& sources,
                         std::uint32_t script_fold) {
    if (const script_entry* script = xref.scripts.lookup_fold(script_fold))
        return script->file;
    if (script_fold == find_fold(xref.names, COMMAND_LINE))
        return sources.additional_file;
    return {};
}
