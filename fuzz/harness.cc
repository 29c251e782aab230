// The fuzz harness: one in-memory run per input, checked after the report is written.
#include "harness.h"

#include "testing.h"

#include "common/dos_path.h"
#include "common/messages.h"
#include "common/scan_state.h"
#include "report/report_writer.h"
#include "run/run_loop.h"
#include "run/script_queue.h"
#include "xref/link_pass.h"
#include "xref/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The scripts references may resolve to. They are never scanned: only their existence counts.
struct fixture_file {
    const char* name;
    const char* text;
};

static const fixture_file fixture_files[] = {
    {"main.sc", "PLAY \"menu\"\r\n"},
    {"menu.sc", "READLIB \"tools\"\r\n"},
    {"tools.sc", "PROC Message(msg)\r\nENDPROC\r\n"},
    {"Reports.SC", "Print()\r\n"},
    {"lib/util.sc", "PROC Util()\r\nENDPROC\r\n"},
};

static std::string work_dir;          // the folder every input runs in
static std::string home_dir;          // the current directory libFuzzer was started in
static FILE* fuzzer_stderr = nullptr; // the stream libFuzzer itself writes to
static std::string report;            // everything the program wrote to standard output
static std::string messages;          // and to standard error

static ssize_t keep_report(void*, const char* data, std::size_t size) {
    report.append(data, size);
    return static_cast<ssize_t>(size);
}

static ssize_t keep_messages(void*, const char* data, std::size_t size) {
    messages.append(data, size);
    return static_cast<ssize_t>(size);
}

static void remove_work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir, ignored);
}

[[noreturn]] static void lost(const char* rule, std::string_view name) {
    std::fprintf(fuzzer_stderr, "kobril fuzz: %s: \"", rule);
    std::fwrite(name.data(), 1, name.size(), fuzzer_stderr);
    std::fprintf(fuzzer_stderr, "\"\n");
    std::fflush(fuzzer_stderr);
    std::abort();
}

// The folder is current only while an input runs, so paths given to libFuzzer keep their
// meaning; inputs it saves mid-run (a crash, a timeout) get an absolute destination instead.
static void anchor_artifact_paths(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        for (const std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            if (arg.compare(0, flag.size(), flag) != 0)
                continue;
            given = true;
            if (arg.size() == flag.size() || arg[flag.size()] != '/')
                arg.insert(flag.size(), home_dir + "/");
        }
        args.push_back(arg);
    }
    if (!given)
        args.push_back("-artifact_prefix=" + home_dir + "/");
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
}

static void enter(const std::string& dir) {
    if (chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        std::abort();
    }
}

void start_up(int* argc, char*** argv) {
    home_dir = std::filesystem::current_path().string();
    anchor_artifact_paths(argc, argv);
    char pattern[] = "/tmp/kobril-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    work_dir = pattern;
    std::atexit(remove_work_dir);
    enter(work_dir);
    for (const fixture_file& f : fixture_files) {
        const std::filesystem::path path = f.name;
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        FILE* out = std::fopen(f.name, "wb");
        if (out == nullptr) {
            std::perror(f.name);
            std::exit(1);
        }
        std::fputs(f.text, out);
        std::fclose(out);
    }
    // A directory that looks like a script: it exists, but is no file to list.
    mkdir("folder.sc", 0755);
    enter(home_dir);

    // libFuzzer copied the stderr pointer before this runs and the sanitizers write to
    // descriptor 2, so replacing the two streams silences the program alone.
    fuzzer_stderr = stderr;
    stdout = fopencookie(nullptr, "w", {nullptr, keep_report, nullptr, nullptr});
    stderr = fopencookie(nullptr, "w", {nullptr, keep_messages, nullptr, nullptr});
    if (stdout == nullptr || stderr == nullptr)
        std::abort();
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
}

void begin_input(std::size_t size) {
    reset_state();
    // Every width the usage text names, so the list wrapping sees them all.
    report_width = 80 + static_cast<int>(size % 53);
    report.clear();
    messages.clear();
    enter(work_dir);
    enqueue_if_absent("main");
    add_first_script("main");
}

static bool contains_paren(std::string_view name) { return name.find('(') != name.npos; }

static bool is_pseudo_caller(std::string_view name) {
    return name == "*USER*" || name == "*Command line*";
}

// The calls set of caller, a script or a procedure; null when it is neither.
static const name_set* calls_of(std::string_view caller) {
    if (const script_entry* s = find_script(caller))
        return &s->calls;
    if (const proc_entry* p = find_proc(caller))
        return &p->calls;
    return nullptr;
}

// After the link pass a call is a defined procedure, a blanked undefined one, or a script.
static void check_calls(std::string_view caller, const name_set& calls) {
    name_set_walk(calls, [&](const name_node& n) {
        if (n.blank) {
            if (!contains_paren(n.name()) || find_proc(n.name()) != nullptr)
                lost("blank call that is no undefined procedure", n.name());
            const auto it = unresolved_procs.find(n.name());
            if (it == unresolved_procs.end() || !name_set_find(it->second.called_by, caller))
                lost("blanked call missing from the unresolved procedures", n.name());
        } else if (contains_paren(n.name())) {
            const proc_entry* p = find_proc(n.name());
            if (p == nullptr)
                lost("call of an undefined procedure left in a calls list", n.name());
            if (!name_set_find(p->called_by, caller))
                lost("procedure call without its caller", n.name());
        } else {
            const script_entry* s = find_script(n.name());
            if (s == nullptr || !name_set_find(s->called_by, caller))
                lost("script call without its entry or caller", n.name());
        }
    });
}

// Every caller, but the two pseudo-callers, lists the entry among its calls.
static void check_callers(std::string_view name, const name_set& called_by, bool blank) {
    name_set_walk(called_by, [&](const name_node& c) {
        if (is_pseudo_caller(c.name()))
            return;
        const name_set* calls = calls_of(c.name());
        const name_node* n = calls == nullptr ? nullptr : name_set_find(*calls, name);
        if (n == nullptr || n->blank != blank)
            lost("caller that does not list the call", name);
    });
}

static void check_registries() {
    if (queue.names.size() != script_registry.size())
        lost("queue and script registry differ in size", "");
    for (const std::string& name : queue.names) {
        if (find_script(name) == nullptr)
            lost("queued script without an entry", name);
    }
    for (const auto& [key, s] : script_registry) {
        check_calls(s.name, s.calls);
        check_callers(s.name, s.called_by, false);
    }
    for (const auto& [key, p] : proc_registry) {
        check_calls(p.name, p.calls);
        check_callers(p.name, p.called_by, false);
    }
    for (const auto& [key, u] : unresolved_procs) {
        if (find_proc(u.name) != nullptr)
            lost("defined procedure listed as unresolved", u.name);
        check_callers(u.name, u.called_by, true);
    }
}

// Walks the report forward. A match found early only keeps the cursor behind the true
// place, so the walk never fails on a report that holds everything in order.
struct report_cursor {
    std::size_t pos = 0;
    void expect(std::string_view text, const char* rule) {
        const std::size_t at = report.find(text, pos);
        if (at == report.npos)
            lost(rule, text);
        pos = at + text.size();
    }
    void expect_entry(const std::string& name) {
        // An entry starts a line and its name is followed by at least one space.
        pos = pos == 0 ? 0 : pos - 1;
        expect("\n" + name + " ", "entry missing from the report");
    }
    void expect_names(const name_set& set) {
        name_set_walk(set, [&](const name_node& n) {
            if (!is_blank(n))
                expect(std::string(n.name()) + " ", "name missing from a list of the report");
        });
    }
};

static void check_report() {
    report_cursor at;
    at.expect("MODULE CROSS REFERENCE\n\nSCRIPTS\n-------\n", "report heading");
    for (const auto& [key, s] : script_registry) {
        at.expect_entry(s.name);
        at.expect_names(s.called_by);
        at.expect_names(s.calls);
    }
    at.expect("\f\nPROCEDURES\n----------\n", "procedures heading");
    for (const auto& [key, p] : proc_registry) {
        at.expect_entry(p.name);
        at.expect("found in:  " + p.found_in, "procedure without its script");
        at.expect_names(p.called_by);
        at.expect_names(p.calls);
    }
    at.expect("\f\nUNRESOLVED REFERENCES\n---------------------\n", "unresolved heading");
    for (const auto* reg : {&unresolved_scripts, &unresolved_procs}) {
        for (const auto& [key, u] : *reg) {
            at.expect_entry(u.name);
            at.expect_names(u.called_by);
        }
    }
    at.expect("\f\nUNUSED SCRIPTS\n--------------\n", "unused scripts heading");
    if (report.size() < 2 || report.compare(report.size() - 2, 2, "\f\n") != 0)
        lost("report does not end with a page break", "");
}

void finish_input() {
    link_calls();
    write_report();
    std::fflush(stdout);
    std::fflush(stderr);
    check_registries();
    check_report();
    enter(home_dir);
}

std::string run_outcome() {
    return report + "\n--- messages\n" + messages + "\n--- line " + std::to_string(scan.line);
}

void fail(const char* rule) { lost(rule, ""); }
