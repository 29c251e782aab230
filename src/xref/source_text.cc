// Lines of a text by offset, counted once when they are kept.
#include "xref/source_text.h"

#include <algorithm>
#include <cstring>

// Turns byte offsets in a script's text into numbered lines and keeps the bytes of those lines, so
// that a place can be quoted later without the text. Lines are first gathered for one file, then
// appended to the blocks shared by all scripts and found again through the fold of the script's
// name. They stay in offset order throughout, which both the merging and the binary search need. A
// line's text field counts from the start of the string that holds its bytes, so it is set anew
// whenever the line moves to another string.
static bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

// A line of nothing but blanks gives an empty text. Only the quoted bytes are cut: begin and end
// still describe the whole line, so columns count the leading blanks.
static std::string_view trimmed(std::string_view line) {
    while (!line.empty() && is_blank_byte(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && is_blank_byte(line.back()))
        line.remove_suffix(1);
    return line;
}

void keep_lines(script_sources& sources, std::uint32_t script_fold, std::string_view text,
                std::vector<std::uint32_t>& offsets) {
    kept_lines file;
    keep_lines(file, text, offsets);
    take_lines(sources, script_fold, file);
}

void keep_lines(kept_lines& file, std::string_view text, std::vector<std::uint32_t>& offsets) {
    std::sort(offsets.begin(), offsets.end());
    std::vector<kept_line>& kept = file.lines;
    // One walk over the text up to the last offset, a line feed at a time.
    std::size_t begin = 0;
    int line = 1;
    for (const std::uint32_t offset : offsets) {
        const std::size_t at = std::min<std::size_t>(offset, text.size());
        // The offset lies on the line kept last. begin still stands at that line's start, so
        // without this check the line would be kept twice.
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

// Appends the line, its text taken from texts, to the lines of file.
static void add_line(kept_lines& file, const kept_line& line, std::string_view texts) {
    file.lines.push_back(line);
    file.lines.back().text = static_cast<std::uint32_t>(file.texts.size());
    file.texts.append(texts.substr(line.text, line.size));
}

void take_lines(script_sources& sources, std::uint32_t script_fold, kept_lines& lines) {
    // Doubling keeps the cost low when folds arrive in rising order: with 4 slots, fold 4 makes 8.
    // UINT32_MAX marks a fold without a file.
    if (script_fold >= sources.file_of_fold.size())
        sources.file_of_fold.resize(
            std::max<std::size_t>(2 * sources.file_of_fold.size(), script_fold + 1), UINT32_MAX);
    std::uint32_t& number = sources.file_of_fold[script_fold];
    if (number == UINT32_MAX) {
        number = static_cast<std::uint32_t>(sources.files.size());
        sources.files.emplace_back();
    }
    kept_file& file = sources.files[number];
    // This span points into sources.lines, so the merge has to be done with it before the first
    // push_back below. A file entry just made has count 0 and gives an empty span.
    const std::span<const kept_line> kept = lines_of(sources, script_fold);
    // Lines kept already: both merged, a line kept in both once, put after every other file's
    // (where they lay before is not used again).
    if (!kept.empty()) {
        kept_lines merged;
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < kept.size() || j < lines.lines.size()) {
            // On equal begins the old line goes first, and the new one is then dropped as a
            // repeat: old 0, 20 and new 10, 20 give 0, 10, 20.
            const bool old = j == lines.lines.size() ||
                             (i < kept.size() && kept[i].begin <= lines.lines[j].begin);
            const kept_line& l = old ? kept[i++] : lines.lines[j++];
            if (merged.lines.empty() || merged.lines.back().begin != l.begin)
                add_line(merged, l, old ? std::string_view(sources.texts) : lines.texts);
        }
        // From here on, lines holds the merged set, so the appending below is the same in both
        // cases.
        std::swap(merged, lines);
    }
    file.first = static_cast<std::uint32_t>(sources.lines.size());
    file.count = static_cast<std::uint32_t>(lines.lines.size());
    // Taken before the texts are appended: with 100 bytes there already, a line whose text is at 7
    // moves to 107.
    const auto text_base = static_cast<std::uint32_t>(sources.texts.size());
    for (kept_line l : lines.lines) {
        l.text += text_base;
        sources.lines.push_back(l);
    }
    sources.texts += lines.texts;
    lines.lines.clear();
    lines.texts.clear();
}

// The span is good until lines are next taken into sources, which may move the block.
std::span<const kept_line> lines_of(const script_sources& sources, std::uint32_t script_fold) {
    if (script_fold >= sources.file_of_fold.size() ||
        sources.file_of_fold[script_fold] == UINT32_MAX)
        return {};
    const kept_file& file = sources.files[sources.file_of_fold[script_fold]];
    return {sources.lines.data() + file.first, file.count};
}

source_line find_line(const script_sources& sources, std::uint32_t script_fold,
                      std::uint32_t offset) {
    const std::span<const kept_line> kept = lines_of(sources, script_fold);
    // The first line that ends at or after offset.
    const auto it =
        std::lower_bound(kept.begin(), kept.end(), offset,
                         [](const kept_line& l, std::uint32_t at) { return l.end < at; });
    // The line found may begin after offset, when offset falls between kept lines. With 0 to 9 and
    // 20 to 30 kept, offset 15 finds the second and gives an empty result, while 24 gives column
    // 5.
    if (it == kept.end() || it->begin > offset)
        return {};
    return {it->line, static_cast<int>(offset - it->begin) + 1,
            std::string_view(sources.texts).substr(it->text, it->size)};
}

std::string_view file_of(const cross_reference& xref, const script_sources& sources,
                         std::uint32_t script_fold) {
    if (const script_entry* script = xref.scripts.lookup_fold(script_fold))
        return script->file;
    // Reached only when the fold has no script entry; a fold that is not the command line's either
    // gives an empty name.
    if (script_fold == find_fold(xref.names, COMMAND_LINE))
        return sources.additional_file;
    return {};
}
