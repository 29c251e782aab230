// Helpers for the unit tests.
#include "testing.h"

#include "common/dos_path.h"
#include "common/messages.h"
#include "common/scan_state.h"
#include "run/run_loop.h"
#include "run/script_queue.h"
#include "xref/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

static FILE* script_file = nullptr;

void open_script_text(std::string_view text) {
    if (script_file != nullptr)
        std::fclose(script_file);
    script_file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), script_file);
    std::rewind(script_file);
    dos_text_open(scan.input, script_file);
    scan.pushed_back = EOF;
    scan.at_end = false;
    scan.line = 1;
}

void reset_state() {
    scan = {};
    queue = {};
    script_registry = {};
    proc_registry = {};
    unresolved_scripts = {};
    unresolved_procs = {};
    forget_names();
    error_log = nullptr;
    report_width = 122;
    forget_directory_listings();
}

names names_of(const name_set& set) {
    names result;
    name_set_walk(set, [&](const name_node& node) { result.emplace_back(node.name()); });
    return result;
}

scratch_dir::scratch_dir() {
    previous = std::filesystem::current_path().string();
    std::string pattern = previous + "/scratch-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    path = buffer.data();
    std::filesystem::current_path(path);
}

scratch_dir::~scratch_dir() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
}

void write_file(const std::string& name, std::string_view bytes) {
    std::filesystem::path p(name);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string capture_output(FILE* stream, const std::function<void()>& fn) {
    std::fflush(stream);
    const int fd = fileno(stream);
    const int saved = dup(fd);
    FILE* sink = std::tmpfile();
    dup2(fileno(sink), fd);
    fn();
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
    std::rewind(sink);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;)
        text.append(buffer, n);
    std::fclose(sink);
    return text;
}
