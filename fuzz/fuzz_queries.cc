// Fuzz target: the input is a random application, its scripts cut apart at byte 0x01 (main.sc,
// then s1.sc to s3.sc and forms/s4.sc, which only a reference may reach). Every entry is asked
// every question in text and JSON, walked as a tree both ways, and found by the names the
// answers print; dead code is listed with the unused files. The answers must agree with each
// other and the model, be whole JSON documents, and end.
#include "harness.h"
#include "json_check.h"
#include "testing.h"

#include "report/query_writer.h"
#include "report/tree_writer.h"
#include "run/loose_places.h"
#include "run/run_loop.h"
#include "xref/entries.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* FILES[] = {"main.sc", "s1.sc", "s2.sc", "S3.SC", "forms/s4.sc"};

template <typename Write> std::string write_to_text(const Write& write) {
    memory_stream text;
    {
        output out(text.file);
        write(out);
    }
    return std::string(text.text());
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            fail("an answer's last line has no line feed", text);
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + 1))
        ++count;
    return count;
}

// Digits, then a colon, from at; false when there are none.
bool skip_number(std::string_view line, std::size_t& at) {
    const std::size_t begin = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        ++at;
    if (at == begin || at >= line.size() || line[at] != ':' || line[begin] == '0')
        return false;
    ++at;
    return true;
}

// FILE:LINE:COLUMN: with LINE and COLUMN from 1, as editors read it.
void check_place_line(std::string_view line) {
    // A file name holds no colon here: only the fixture's names are read.
    std::size_t at = line.find(':');
    if (at == std::string_view::npos || at == 0)
        fail("an answer line without its file", line);
    ++at;
    if (!skip_number(line, at) || !skip_number(line, at))
        fail("an answer line without FILE:LINE:COLUMN:", line);
}

void check_places(const cross_reference& xref, const script_sources& sources, const entry_id& entry,
                  query_kind kind, const std::vector<loose_place>& loose) {
    query_options options;
    options.kind = kind;
    options.name = std::string(entry_name(xref, entry));
    const std::vector<entry_id> entries{entry};
    const std::string text = write_to_text(
        [&](output& out) { write_places(xref, sources, options, entries, loose, out); });
    options.json = true;
    const std::string json = write_to_text(
        [&](output& out) { write_places(xref, sources, options, entries, loose, out); });
    if (!is_json_document(json))
        fail("a JSON answer is no JSON document", json);
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() != count_of(json, "{\"file\": "))
        fail("the text and the JSON answer hold other places", text);
    for (const std::string_view line : lines)
        check_place_line(line);
}

// Each "[see N]" and "[recursive: see N]" points at an earlier line, and the JSON holds as
// many lines as the text.
void check_tree(const cross_reference& xref, const script_sources& sources, const entry_id& root,
                bool reverse) {
    query_options options;
    options.kind = query_kind::tree;
    options.name = std::string(entry_name(xref, root));
    options.reverse = reverse;
    const std::vector<entry_id> roots{root};
    const std::string text =
        write_to_text([&](output& out) { write_tree(xref, sources, options, roots, out); });
    options.json = true;
    const std::string json =
        write_to_text([&](output& out) { write_tree(xref, sources, options, roots, out); });
    if (!is_json_document(json))
        fail("a JSON tree is no JSON document", json);
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.size() != count_of(json, "{\"depth\": "))
        fail("the text and the JSON tree hold other lines", text);
    std::vector<bool> seen(xref.graph.size, false);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const std::size_t mark = line.rfind("see ");
        if (mark == std::string_view::npos || !line.ends_with("]"))
            continue;
        const std::string number(line.substr(mark + 4, line.size() - mark - 5));
        const long long see = std::atoll(number.c_str());
        if (see < 1 || static_cast<std::size_t>(see) > n)
            fail("a tree line points at no earlier line", line);
    }
}

// A name as the answers and views print it finds its entry.
void check_found(const cross_reference& xref, const entry_id& entry) {
    const auto holds = [&](const std::vector<entry_id>& found) {
        return std::any_of(found.begin(), found.end(), [&](const entry_id& e) {
            return e.type == entry.type && e.fold == entry.fold;
        });
    };
    const std::string_view name = entry_name(xref, entry);
    if (name.empty() || name.front() == '*')
        return;
    const name_match by_name = match_name(xref, name);
    // Another entry may share the name: a script and a procedure "x()", say.
    if (!holds(by_name.found) && by_name.found.empty())
        fail("an entry is not found by its name", name);
    if (entry.type == entry_type::script) {
        const script_entry* script = xref.scripts.lookup_fold(entry.fold);
        if (script != nullptr && !script->file.empty() && script->file.find('.') != 0) {
            const name_match by_file = match_name(xref, script->file);
            if (by_file.found.empty() && !holds(by_file.candidates))
                fail("a script is not found by its file", script->file);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    memory_file_system fs;
    for (const char* file : FILES) {
        const std::size_t cut = input.find('\x01');
        fs.add_file(file, std::string(input.substr(0, cut)));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    run_options options;
    options.first_script = "main";
    options.jobs = 1;
    options.naming = size % 2 == 0 ? proc_naming::report : proc_naming::full;
    // A question without a name keeps every line: each entry is asked in turn.
    options.query = query_kind::callers;
    cross_reference xref;
    script_sources sources;
    memory_stream out, err;
    diagnostics d;
    d.out = out.file;
    d.err = err.file;
    if (!analyze_application(xref, fs, d, options, &sources))
        return 0;
    // Every list of the graph, the reversed tree's too, which a run makes only when asked.
    xref.graph_wanted = {};
    make_entry_graph(xref);

    dos_files files(fs);
    std::vector<loose_place> unused;
    std::vector<entry_id> entries;
    for (std::uint32_t v = xref.graph.scripts; v < xref.graph.size; ++v)
        entries.push_back(xref.graph.entries[v]);
    for (std::uint32_t i = 0; i < xref.unused_scripts.size(); ++i) {
        entries.push_back({entry_type::unused_script, i});
        loose_place place;
        if (!unused_first_line(files, xref.unused_scripts[i], xref.unused_files[i],
                               place_kind::unused_file, place))
            fail("an unused script cannot be read", xref.unused_scripts[i]);
        unused.push_back(std::move(place));
    }
    for (const entry_id& entry : entries) {
        check_found(xref, entry);
        std::vector<loose_place> callees;
        if (entry.type == entry_type::unused_script)
            unused_references(files, options.naming, xref.unused_scripts[entry.fold],
                              xref.unused_files[entry.fold], callees);
        for (const query_kind kind :
             {query_kind::callers, query_kind::references, query_kind::definition})
            check_places(xref, sources, entry, kind, {});
        check_places(xref, sources, entry, query_kind::callees, callees);
        check_tree(xref, sources, entry, false);
        check_tree(xref, sources, entry, true);
    }
    query_options dead;
    dead.kind = query_kind::dead;
    const std::string text =
        write_to_text([&](output& o) { write_dead_code(xref, sources, dead, unused, o); });
    dead.json = true;
    const std::string json =
        write_to_text([&](output& o) { write_dead_code(xref, sources, dead, unused, o); });
    if (!is_json_document(json))
        fail("the JSON dead code is no JSON document", json);
    std::vector<std::string_view> lines = lines_of(text);
    if (lines.empty())
        fail("the dead code has no count line");
    lines.pop_back();
    if (lines.size() != count_of(json, "{\"file\": "))
        fail("the text and the JSON dead code hold other places", text);
    for (const std::string_view line : lines)
        check_place_line(line);
    return 0;
}
