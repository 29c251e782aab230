// The additional scripts file, read as DOS text before the first script is scanned.
#include "run/additional_scripts.h"

#include "common/dos_files.h"
#include "scan/script_reference.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// Splits the file's text at line feeds and records a reference for each line that starts with a
// name. read_additional_scripts counts the lines and their offsets, and refer_to_line cuts a line
// down to the name before script_reference gets it.
static bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static void refer_to_line(recorder& r, std::string_view text, int line_number,
                          std::uint32_t offset) {
    // A line that begins with white space is skipped whole, even if a name follows; it still
    // counts as a line.
    if (text.empty() || is_white_space(text[0]))
        return;
    std::string line(text);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (is_white_space(line[i])) {
            line.erase(i);
            break;
        }
    }
    cut_at_dot(line);
    r.at.script = keep_name(r.xref.names, COMMAND_LINE);
    script_reference(r, line, reference_kind::additional_file, line_number, offset);
}

bool read_additional_scripts(recorder& r, const std::string& path, bool required,
                             std::string* kept) {
    std::string text, found;
    const read_status status = read_dos_file(r.files, path, text, found);
    if (status == read_status::unopened) {
        if (required) {
            say_scripts_file_unopened(r.diag, path);
            return false;
        }
        say_list_unopened(r.diag, path);
        return true;
    }
    // For "a\nbc\n" the lines start at 0 and 2; pos then equals the size, so the last line feed
    // opens no further line.
    std::size_t pos = 0;
    for (int line_number = 1; pos < text.size(); ++line_number) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // An offset too large for 32 bits stays at the maximum instead of wrapping.
        refer_to_line(r, std::string_view(text).substr(pos, end - pos), line_number,
                      static_cast<std::uint32_t>(std::min<std::size_t>(pos, UINT32_MAX)));
        pos = end + 1;
    }
    // After a failed read the lines in text are already recorded, and the result is still true.
    if (status == read_status::failed)
        say_read_error(r.diag);
    if (kept != nullptr)
        *kept = std::move(text);
    return true;
}
