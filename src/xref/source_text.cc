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

// The kept lines of the script, made empty when it has none yet.
static kept_lines& file_of_script(script_sources& sources, std::uint32_t script_fold) {
    if (script_fold >= sources.file_of_fold.size())
        sources.file_of_fold.resize(
            std::max<std::size_t>(2 * sources.file_of_fold.size(), script_fold + 1), UINT32_MAX);
    std::uint32_t& number = sources.file_of_fold[script_fold];
    if (number == UINT32_MAX) {
        number = static_cast<std::uint32_t>(sources.files.size());
        sources.files.emplace_back();
    }
    return sources.files[number];
}

void keep_lines(script_sources& sources, std::uint32_t script_fold, std::string_view text,
                std::vector<std::uint32_t>& offsets) {
    keep_lines(file_of_script(sources, script_fold), text, offsets);
}

void keep_lines(kept_lines& file, std::string_view text, std::vector<std::uint32_t>& offsets) {
    std::sort(offsets.begin(), offsets.end());
    std::vector<kept_line>& kept = file.lines;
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
                const std::string_view bytes = trimmed(text.substr(begin, end - begin));
                kept.push_back({static_cast<std::uint32_t>(begin), last, line,
                                static_cast<std::uint32_t>(file.texts.size()),
                                static_cast<std::uint32_t>(bytes.size())});
                file.texts += bytes;
                break;
            }
            begin = end + 1;
            ++line;
        }
    }
}

void take_lines(script_sources& sources, std::uint32_t script_fold, kept_lines& lines) {
    kept_lines& file = file_of_script(sources, script_fold);
    if (file.lines.empty()) {
        std::swap(file, lines);
        return;
    }
    // A line kept in both is kept once.
    kept_lines merged;
    const auto add = [&](const kept_lines& from, const kept_line& l) {
        if (!merged.lines.empty() && merged.lines.back().begin == l.begin)
            return;
        merged.lines.push_back(l);
        merged.lines.back().text = static_cast<std::uint32_t>(merged.texts.size());
        merged.texts.append(from.texts, l.text, l.size);
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < file.lines.size() || j < lines.lines.size()) {
        if (j == lines.lines.size() ||
            (i < file.lines.size() && file.lines[i].begin <= lines.lines[j].begin))
            add(file, file.lines[i++]);
        else
            add(lines, lines.lines[j++]);
    }
    std::swap(file, merged);
    lines = {};
}

source_line find_line(const script_sources& sources, std::uint32_t script_fold,
                      std::uint32_t offset) {
    if (script_fold >= sources.file_of_fold.size() ||
        sources.file_of_fold[script_fold] == UINT32_MAX)
        return {};
    const kept_lines& file = sources.files[sources.file_of_fold[script_fold]];
    const std::vector<kept_line>& kept = file.lines;
    // The first line that ends at or after offset.
    const auto it =
        std::lower_bound(kept.begin(), kept.end(), offset,
                         [](const kept_line& l, std::uint32_t at) { return l.end < at; });
    if (it == kept.end() || it->begin > offset)
        return {};
    return {it->line, static_cast<int>(offset - it->begin) + 1,
            std::string_view(file.texts).substr(it->text, it->size)};
}

std::string_view file_of(const cross_reference& xref, const script_sources& sources,
                         std::uint32_t script_fold) {
    if (const script_entry* script = xref.scripts.lookup_fold(script_fold))
        return script->file;
    if (script_fold == find_fold(xref.names, COMMAND_LINE))
        return sources.additional_file;
    return {};
}
