// The additional scripts file, read as DOS text before the first script is scanned.
#include "run/additional_scripts.h"

#include "common/dos_path.h"
#include "common/dos_text.h"
#include "common/scan_state.h"
#include "run/script_queue.h"
#include "scan/script_reference.h"

#include <cstdio>
#include <string>

static bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one line, its line feed left out; false when nothing at all was left to read.
static bool read_line(dos_text& in, std::string& line) {
    line.clear();
    int c = dos_text_get(in);
    if (c == EOF)
        return false;
    while (c != '\n' && c != EOF) {
        line += static_cast<char>(c);
        c = dos_text_get(in);
    }
    return true;
}

static void refer_to_line(std::string& line) {
    if (line.empty() || is_white_space(line[0]))
        return;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (is_white_space(line[i])) {
            line.erase(i);
            break;
        }
    }
    cut_at_dot(line);
    scan.script_name = "*Command line*";
    script_reference(line);
}

void read_additional_scripts(const std::string& path) {
    FILE* file = open_dos_file(path);
    if (file == nullptr) {
        std::fprintf(stderr, "Unable to open %s\n", path.c_str());
        return;
    }
    dos_text in;
    dos_text_open(in, file);
    std::string line;
    while (read_line(in, line))
        refer_to_line(line);
    if (in.failed)
        std::printf("Error reading stream\n");
    std::fclose(file);
}
