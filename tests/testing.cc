// Helpers for the unit tests.
#include "testing.h"

#include "common/reserved_words.h"
#include "common/script_words.h"
#include "common/source_classes.h"

#include "report/view.h"
#include "run/run_loop.h"
#include "scan/recognizer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

// Gives the tests plain values to compare: sorted name lists from a model, the events of a scanned
// text, and what a run wrote to its streams. recording_run and run_in_process point their
// diagnostics at captured_stream files, whose text is read back whole; memory_file_system stands
// in for a disk, and scratch_dir makes a real folder that it removes again.
// source_classes_disagreement runs scan_text and classify_source over one text and tells where
// they differ. The list functions leave the model unchanged, so a test may use them while it is
// still recording.
names names_of(const cross_reference& xref, const name_set& set) {
    // A model not yet frozen holds its sets in arrival order: a sorted copy of its names is
    // walked.
    name_set sorted;
    // Only the copy is sorted: set is the model's own and keeps its arrival order.
    sorted.nodes = set.nodes;
    sorted.sorted = set.sorted;
    name_set_sort(xref.names, sorted);
    names result;
    name_set_walk(xref.names, sorted,
                  [&](const name_node& node) { result.emplace_back(xref.names.text(node.id)); });
    return result;
}

// A registry not yet frozen lists its entries in the order they were made: they are sorted.
template <typename Entry> static names entry_names(const registry<Entry>& entries) {
    names result;
    for (const Entry& entry : entries.made)
        result.emplace_back(entry.name);
    std::sort(result.begin(), result.end(), name_less{});
    return result;
}

names script_names(const cross_reference& xref) { return entry_names(xref.scripts); }
names procedure_names(const cross_reference& xref) { return entry_names(xref.procs); }
names unresolved_script_names(const cross_reference& xref) {
    return entry_names(xref.unresolved_scripts);
}

// A missing entry gives a single made-up name that says which entry was absent. The test then
// fails with that name in its message, and the case is not mistaken for an entry whose set is
// empty.
template <typename Entry>
static names list_of(const cross_reference& xref, const Entry* entry, std::string_view name,
                     name_set Entry::*set) {
    if (entry == nullptr)
        return {"<no entry " + std::string(name) + ">"};
    return names_of(xref, entry->*set);
}

names calls_of_script(const cross_reference& xref, std::string_view name) {
    return list_of(xref, find_script(xref, name), name, &script_entry::calls);
}
names callers_of_script(const cross_reference& xref, std::string_view name) {
    return list_of(xref, find_script(xref, name), name, &script_entry::called_by);
}
names calls_of_proc(const cross_reference& xref, std::string_view name) {
    return list_of(xref, find_proc(xref, name), name, &proc_entry::calls);
}
// Unresolved scripts are in a registry of their own, so the name is looked up there and not
// through find_script.
names callers_of_unresolved(const cross_reference& xref, std::string_view name) {
    return list_of(xref, xref.unresolved_scripts.lookup(xref.names, name), name,
                   &unresolved_entry::called_by);
}

recording_run::recording_run() {
    diag.out = out.stream;
    diag.err = err.stream;
    diag.log = log.stream;
    // main is queued, added and begun here, so a test can record from inside main straight away.
    enqueue_if_absent(queue, "main");
    add_first_script(xref, "main");
    begin_script(rec, "main");
}

scan_events scan_text(std::string_view text, proc_naming naming) {
    const std::string whole(text); // followed by its zero byte
    scan_events events;
    scanner s;
    s.naming = naming;
    open_scanner(s, whole, events);
    recognize_script(s);
    // The texts point into whole, which goes away: the events keep copies.
    return events;
}

// Gives an empty string when both readings agree, else the first disagreement found. The spans are
// checked by themselves first, then the events against the span at their offset. Calls are only
// gathered in that loop and compared as a set at the end.
std::string source_classes_disagreement(std::string_view text, proc_naming naming) {
    const std::vector<source_span> spans = classify_source(text, naming == proc_naming::full);
    // Each span must be non-empty, end within the text and start no earlier than the one before it
    // ends. span_at and the walk over the gaps below both rely on this.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].length == 0 || spans[i].offset + spans[i].length > text.size() ||
            (i > 0 && spans[i - 1].offset + spans[i - 1].length > spans[i].offset)) {
            std::string said = "span ";
            said += std::to_string(i);
            return said + " is empty, overlaps or overruns";
        }
    }
    // upper_bound finds the first span that starts after offset, so only the one before it can
    // hold the offset. With spans 0 to 4 and 6 to 9, offset 7 falls in the second, while 5 leads
    // to the first, which ends at 4, and so gives null.
    const auto span_at = [&](std::uint32_t offset) -> const source_span* {
        auto it = std::upper_bound(
            spans.begin(), spans.end(), offset,
            [](std::uint32_t at, const source_span& span) { return at < span.offset; });
        if (it == spans.begin())
            return nullptr;
        --it;
        return offset < it->offset + it->length ? &*it : nullptr;
    };
    std::set<std::uint32_t> calls;
    for (const scan_event& event : scan_text(text, naming).events) {
        const source_span* span = span_at(event.offset);
        std::string at = " at ";
        at += std::to_string(event.offset);
        switch (event.kind) {
        case scan_event_kind::call:
            calls.insert(event.offset);
            break;
        case scan_event_kind::reference:
            // The span starts at the quote and the event at the text after it: in PLAY "a" the
            // quote is at 5 and the reference at 6.
            if (span == nullptr || span->cls != source_class::literal ||
                span->offset + 1 != event.offset)
                return "no literal for the reference" + at;
            break;
        case scan_event_kind::definition:
            // A definition may stand on a keyword as well as on a name, but in both cases exactly
            // where the span starts.
            if (span == nullptr || span->offset != event.offset ||
                (span->cls != source_class::proc_name && span->cls != source_class::keyword))
                return "no name or PROC for the definition" + at;
            break;
        case scan_event_kind::mention:
            // A listed word is plain code.
            if (span != nullptr)
                return "a class for the listed word" + at;
            break;
        case scan_event_kind::end_of_procedure:
        case scan_event_kind::problem:
            if (span == nullptr || span->cls != source_class::keyword ||
                span->offset != event.offset)
                return "no keyword for the ENDPROC or problem" + at;
            break;
        }
    }
    // The words in code, as the scanner takes them, and which of them make calls.
    std::set<std::uint32_t> code_calls;
    std::size_t at = 0;
    // There is one pass more than there are spans: it takes the text after the last span, or the
    // whole text when there are none.
    for (std::size_t i = 0; i <= spans.size(); ++i) {
        const std::size_t stop = i < spans.size() ? spans[i].offset : text.size();
        while (at < stop) {
            if (!has_class(text[at], LETTER)) {
                ++at;
                continue;
            }
            const std::size_t word = at;
            // The first letter is already known to belong to the word, so at moves on before the
            // test. The word ends with the gap at the latest.
            while (++at < stop && has_class(text[at], WORD)) {
            }
            std::size_t next = at;
            // This looks on to the end of the text, not just of the gap, and passes over blanks:
            // Total (1) is a call at the offset of Total. next may reach the end, so it is tested
            // before the byte is read.
            while (next < text.size() && has_class(text[next], BLANK))
                ++next;
            if (next < text.size() && text[next] == '(')
                code_calls.insert(static_cast<std::uint32_t>(word));
        }
        if (i < spans.size()) {
            const source_span& span = spans[i];
            // The walk jumps over each span, so a name before a bracket inside a literal makes no
            // call. A reserved span is checked only for holding a reserved word.
            if (span.cls == source_class::reserved &&
                !is_reserved_word(text.substr(span.offset, span.length))) {
                std::string said = "a reserved word's span on no reserved word at ";
                said += std::to_string(span.offset);
                return said;
            }
            at = span.offset + span.length;
        }
    }
    // The comparison works both ways: a call that only one of the two sides has is enough to fail,
    // and the message lists both sets.
    if (calls != code_calls) {
        std::string said = "calls differ: the scanner's";
        for (const std::uint32_t c : calls) {
            said += ' ';
            said += std::to_string(c);
        }
        said += "; in code";
        for (const std::uint32_t c : code_calls) {
            said += ' ';
            said += std::to_string(c);
        }
        return said;
    }
    return "";
}

// a/b/c gives a/b, and a path without a slash gives ., the root that kind_of always reports as a
// folder.
static std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

static std::string leaf_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "./x" and "x" are one path.
static std::string normal(const std::string& path) {
    std::string p = path;
    // The size test keeps a lone ./ from becoming an empty path, while ././x still loses both
    // prefixes.
    while (p.size() > 2 && p.compare(0, 2, "./") == 0)
        p.erase(0, 2);
    return p;
}

void memory_file_system::add_folder(const std::string& path) {
    const std::string p = normal(path);
    if (p == "." || kind_of(p) == entry_kind::directory)
        return;
    // Parents go in first, and the recursion stops at . or at a folder already there: a/b in an
    // empty system adds a and then a/b.
    add_folder(parent_of(p));
    entries.emplace_back(p, entry_kind::directory);
}

void memory_file_system::add_file(const std::string& path, std::string bytes, bool read_fails) {
    const std::string p = normal(path);
    add_folder(parent_of(p));
    // A file added twice gets the new bytes but no second entry, so a listing shows it once.
    if (files.find(p) == files.end())
        entries.emplace_back(p, entry_kind::file);
    files[p] = {std::move(bytes), read_fails};
}

void memory_file_system::add_other(const std::string& path) {
    const std::string p = normal(path);
    add_folder(parent_of(p));
    entries.emplace_back(p, entry_kind::other);
}

// Appends the direct children to listed in the order they were added, without clearing it first. A
// path that is not a folder gives false and leaves listed as it was.
bool memory_file_system::list_folder(const std::string& path,
                                     std::vector<directory_entry>& listed) {
    const std::string p = normal(path);
    if (p != "." && kind_of(p) != entry_kind::directory)
        return false;
    // As a real listing: a device or a pipe is of a kind it does not tell.
    for (const auto& [full, kind] : entries) {
        if (parent_of(full) == p) {
            // kind_of still gives entry_kind::other for such a path, so a caller can learn the
            // kind by asking for it.
            const bool told = kind == entry_kind::file || kind == entry_kind::directory;
            listed.push_back({leaf_of(full), told ? kind : entry_kind::unknown});
        }
    }
    return true;
}

entry_kind memory_file_system::kind_of(const std::string& path) {
    const std::string p = normal(path);
    if (p == ".")
        return entry_kind::directory;
    for (const auto& [full, kind] : entries) {
        if (full == p)
            return kind;
    }
    return entry_kind::none;
}

// A path without a file gives unopened and empties bytes. A file added with read_fails hands over
// its bytes and still reports failed, so a caller has to go by the status.
read_status memory_file_system::read_file(const std::string& path, std::string& bytes) {
    const auto it = files.find(normal(path));
    if (it == files.end()) {
        bytes.clear();
        return read_status::unopened;
    }
    bytes = it->second.bytes;
    return it->second.read_fails ? read_status::failed : read_status::read;
}

captured_stream::captured_stream() : stream(std::tmpfile()) {
    if (stream == nullptr)
        std::abort();
}

captured_stream::~captured_stream() { std::fclose(stream); }

std::string captured_stream::text() {
    std::fflush(stream);
    // Writing leaves the position at the end, so after the flush it is also the length.
    const long end = std::ftell(stream);
    std::string result(static_cast<std::size_t>(end), '\0');
    std::rewind(stream);
    const std::size_t n = std::fread(result.data(), 1, result.size(), stream);
    result.resize(n);
    // Back to the end, so that text() can be called between writes. C also asks for a seek when a
    // stream goes from reading to writing.
    std::fseek(stream, 0, SEEK_END);
    return result;
}

run_outcome run_in_process(file_system& fs, const run_options& options, cross_reference& xref) {
    captured_stream out, err, log;
    diagnostics d;
    d.out = out.stream;
    d.err = err.stream;
    d.log = log.stream;
    d.quiet = options.quiet;
    d.text_view = options.format == view_format::text;
    run_outcome outcome;
    // A failed analysis writes no view: out then holds only what was printed on the way, and the
    // status is 1.
    if (analyze_application(xref, fs, d, options)) {
        output view(out.stream);
        write_view(xref, view_options_of(options), view);
    } else {
        outcome.status = 1;
    }
    d.log = nullptr; // the captured stream closes it
    // Copied while the streams are open, since a file from tmpfile is removed when it is closed,
    // and that happens on return.
    outcome.out = out.text();
    outcome.err = err.text();
    outcome.log = log.text();
    return outcome;
}

// For tests that need only the outcome: the model is dropped on return.
run_outcome run_in_process(file_system& fs, const run_options& options) {
    cross_reference xref;
    return run_in_process(fs, options, xref);
}

scratch_dir::scratch_dir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kobril-test-XXXXXX";
    // mkdtemp writes the name it made over the six X in pattern, so path is taken from it only
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    // With an error_code a failed removal does not throw, which would end the program if it left a
    // destructor. The folder then stays behind.
    std::filesystem::remove_all(path, ignored);
}

void scratch_dir::write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path p = std::filesystem::path(path) / name;
    // The name may hold folders, as in sub/s4.sc, and opening a file does not make them.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, just as an empty
// file does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
