// The fuzz harness: one fresh in-memory run per input, checked after the report is written.
#include "harness.h"

#include "json_check.h"
#include "testing.h"

#include "common/dos_text.h"
#include "report/json_writer.h"
#include "report/report_writer.h"
#include "run/run_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The scripts references may resolve to, and that the run reads in its turn.
struct fixture_file {
    // Path of the file in the in-memory folder, added exactly as spelled here, subfolder and
    // capitals included.
    const char* name;
    const char* text;
};

const fixture_file fixture_files[] = {
    {"main.sc", "PLAY \"menu\"\r\n"},
    {"menu.sc", "READLIB \"tools\"\r\n"},
    {"tools.sc", "PROC Message(msg)\r\nENDPROC\r\n"},
    {"Reports.SC", "Print()\r\n"},
    {"lib/util.sc", "PROC Util()\r\nENDPROC\r\n"},
};

// One constant for both uses: fixture_files_with stores the list under this name and options_for
// hands the same name to the run.
constexpr const char* SCRIPTS_FILE = "list.txt";

// Calls lists hold scripts and procedures together, and the checks tell them apart by the
// parenthesis alone: "Message()" is taken for a procedure, "menu" for a script.
bool contains_paren(std::string_view name) { return name.find('(') != name.npos; }

// These two names stand in called_by lists but have no entry and so no calls list, which is why
// callers() must pass over them.
bool is_pseudo_caller(std::string_view name) { return name == USER || name == COMMAND_LINE; }

// What the checks read: the model, the report, and what the run was given.
struct check {
    // The members only borrow: model, report text and input must outlive the check, as the locals
    // of run_and_check do.
    const cross_reference& xref;
    std::string_view report;
    const fuzz_input& input;

    std::string_view text(std::uint32_t id) const { return xref.names.text(id); }

    // Goes by fold number rather than by id, so every id that shares a fold reaches the same
    // entry. Null means no script has that name, which the callers of this method report as a
    // broken rule.
    const script_entry* script_of(std::uint32_t id) const {
        return xref.scripts.lookup_fold(xref.names.fold(id));
    }

    // The calls set of caller, a script or a procedure; null when it is neither.
    const name_set* calls_of(std::string_view caller) const {
        // Scripts are tried before procedures; the pointer returned is into the model's own entry,
        // not a copy.
        if (const script_entry* s = find_script(xref, caller))
            return &s->calls;
        if (const proc_entry* p = find_proc(xref, caller))
            return &p->calls;
        return nullptr;
    }

    // Says only that the name is in the set, whether blanked or not; callers() needs the blank
    // flag too and therefore looks the node up itself.
    bool lists(const name_set& set, std::string_view name) const {
        return name_set_find(xref.names, set, name) != nullptr;
    }

    // After the link pass a call is a defined procedure, a blanked undefined one, or a script.
    void calls(std::string_view caller, const name_set& set) const {
        // Checks the forward direction: each name in the calls list must lead to an entry whose
        // called_by names this caller. Together with callers(), which goes the other way, a link
        // held on one side only is found.
        name_set_walk(xref.names, set, [&](const name_node& n) {
            const std::string_view name = text(n.id);
            if (n.blank) {
                if (!contains_paren(name) || find_proc(xref, name) != nullptr)
                    fail("blank call that is no undefined procedure", name);
                // A blanked call has to survive in the unresolved registry, with this caller on
                // its list, or the report would lose it altogether.
                const unresolved_entry* u = xref.unresolved_procs.lookup(xref.names, name);
                if (u == nullptr || !lists(u->called_by, caller))
                    fail("blanked call missing from the unresolved procedures", name);
            } else if (contains_paren(name)) {
                // Missing entry and missing caller are told apart here, so the message shows
                // whether the link pass left an undefined call unblanked or lost the back link.
                const proc_entry* p = find_proc(xref, name);
                if (p == nullptr)
                    fail("call of an undefined procedure left in a calls list", name);
                if (!lists(p->called_by, caller))
                    fail("procedure call without its caller", name);
            } else {
                const script_entry* s = find_script(xref, name);
                if (s == nullptr || !lists(s->called_by, caller))
                    fail("script call without its entry or caller", name);
            }
        });
    }

    // Every caller, but the two pseudo-callers, lists the entry among its calls.
    void callers(std::string_view name, const name_set& called_by, bool blank) const {
        // Checks the backward direction. The blank argument is the state the call must have in the
        // caller's list: false for scripts and defined procedures, true for unresolved ones. If
        // Foo() is unresolved and called by main, main's own node for Foo() must be blanked.
        name_set_walk(xref.names, called_by, [&](const name_node& c) {
            const std::string_view caller = text(c.id);
            if (is_pseudo_caller(caller))
                return;
            const name_set* set = calls_of(caller);
            // A caller that is neither script nor procedure gives a null set, which becomes a null
            // node here, so both cases fail in the one test below.
            const name_node* n = set == nullptr ? nullptr : name_set_find(xref.names, *set, name);
            if (n == nullptr || n->blank != blank)
                fail("caller that does not list the call", name);
        });
    }

    // The queue is gone with the run: what it held is the first script and every script a
    // reference found, each once.
    void queued_scripts(bool analyzed) const {
        // Holds fold numbers, so a script referred to many times, or under several spellings with
        // one fold, counts once.
        std::set<std::uint32_t> queued;
        const script_entry* first = find_script(xref, xref.first_script);
        if (first == nullptr)
            fail("first script without an entry", xref.first_script);
        queued.insert(fold_of(first->name));
        for (const reference& ref : xref.references) {
            // Procedure calls name no file, and an unresolved reference found none, so neither can
            // have put a script in the queue.
            if (!ref.resolved || ref.kind == reference_kind::proc_call)
                continue;
            if (script_of(ref.target) == nullptr)
                fail("queued script without an entry", text(ref.target));
            queued.insert(xref.names.fold(ref.target));
        }
        // Each queued name was shown above to have an entry, so a difference in size means a
        // registered script that no reference accounts for, or two entries for one queued name.
        // The loop below then names the script where it can.
        if (queued.size() != xref.scripts.size())
            fail("queue and script registry differ in size");
        for (const auto& [key, s] : xref.scripts) {
            if (queued.count(fold_of(s.name)) == 0)
                fail("script entry that was never queued", s.name);
            // Every queued script is read when the run goes to its end.
            if (analyzed && s.file.empty())
                fail("queued script never read", s.name);
            if (analyzed && !s.read_failed && s.lines < 1)
                fail("script read without a line count", s.name);
        }
    }

    // The fold number of a name the model holds already.
    std::uint32_t fold_of(std::string_view name) const {
        // Looks the name up without adding it, since the model is const here; a name the model
        // does not hold is itself a broken rule and ends the run.
        const std::uint32_t fold = find_fold(xref.names, name);
        if (fold == NO_FOLD)
            fail("entry whose name is not kept", name);
        return fold;
    }

    // Scripts and defined procedures are checked in both directions. Unresolved procedures make no
    // calls of their own, so only their callers are walked, and there the calls must be blanked.
    // Valid only after the link pass, which does the blanking.
    void registries() const {
        for (const auto& [key, s] : xref.scripts) {
            calls(s.name, s.calls);
            callers(s.name, s.called_by, false);
        }
        for (const auto& [key, p] : xref.procs) {
            calls(p.name, p.calls);
            callers(p.name, p.called_by, false);
        }
        for (const auto& [key, u] : xref.unresolved_procs) {
            // A procedure may stand in one of the two registries, not in both.
            if (find_proc(xref, u.name) != nullptr)
                fail("defined procedure listed as unresolved", u.name);
            callers(u.name, u.called_by, true);
        }
    }

    // The lines of the additional scripts file, as the run read them.
    int scripts_file_lines() const {
        // With no list the limit is 0, so locations() fails on any reference that claims to come
        // from the command line.
        if (input.scripts_file == nullptr)
            return 0;
        std::string text(*input.scripts_file);
        // Works on a copy, converted before counting so that the line feeds counted are those of
        // the DOS text.
        make_dos_text(text);
        // The text after the last line feed counts as a line, even when empty: "a\nb" gives 2,
        // "a\n" also gives 2, and an empty file gives 1.
        return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // A line of script: between 1 and its line count once it was read to its end.
    void line_in(const script_entry& s, int line, const char* rule) const {
        if (line < 1 || (s.lines > 0 && line > s.lines))
            fail(rule, s.name);
    }

    // Holds for a stopped run too, because line_in relaxes the upper bound for scripts without a
    // line count.
    void locations() const {
        const int list_lines = scripts_file_lines();
        for (const reference& ref : xref.references) {
            const std::string_view from = text(ref.from.script);
            // The command line is no script entry, so its references get their own rules:
            // additional_file is the one kind allowed, no procedure can be around them, and their
            // lines are those of the list file.
            if (from == COMMAND_LINE) {
                if (ref.kind != reference_kind::additional_file || ref.from.proc != NO_NAME)
                    fail("reference of the command line that is no line of its file", from);
                if (ref.from.line < 1 || ref.from.line > list_lines)
                    fail("reference outside the additional scripts file", text(ref.target));
                // Without this the lookup below would find no script entry for the command line
                // and fail.
                continue;
            }
            const script_entry* s = script_of(ref.from.script);
            if (s == nullptr)
                fail("reference from neither a script entry nor the command line", from);
            // The reverse of the rule above: this kind may come from the command line only.
            if (ref.kind == reference_kind::additional_file)
                fail("line of the additional scripts file made by a script", from);
            // NO_NAME marks a reference made outside any procedure; any other value must lead to a
            // defined one.
            if (ref.from.proc != NO_NAME &&
                xref.procs.lookup_fold(xref.names.fold(ref.from.proc)) == nullptr)
                fail("reference from a procedure without an entry", text(ref.from.proc));
            line_in(*s, ref.from.line, "reference outside its script's lines");
        }
        for (const auto& [key, p] : xref.procs) {
            if (p.definitions.empty())
                fail("procedure without a definition", p.name);
            // found_in must agree with the first definition, so the order of the definitions
            // matters; later ones, from a procedure defined more than once, are checked for place
            // only.
            if (text(p.definitions.front().script) != p.found_in)
                fail("procedure not found in the script of its first definition", p.name);
            for (const definition_site& site : p.definitions) {
                const script_entry* s = script_of(site.script);
                if (s == nullptr)
                    fail("definition in a script without an entry", p.name);
                line_in(*s, site.line, "definition outside its script's lines");
            }
        }
        for (const problem& pr : xref.problems) {
            const script_entry* s = script_of(pr.at.script);
            if (s == nullptr)
                fail("problem in a script without an entry", text(pr.at.script));
            line_in(*s, pr.at.line, "problem outside its script's lines");
        }
    }

    // The model and the JSON view say the naming the run was given; in the report's, no
    // procedure name is longer than its 23 characters and "()".
    void naming_kept(std::string_view json) const {
        // Call this after the JSON text has passed is_json_document. The search below includes raw
        // line feeds, which a valid JSON string cannot hold, so a script name in the document
        // cannot imitate the line looked for.
        if (xref.naming != input.naming)
            fail("the model does not keep the run's naming");
        const bool full = input.naming == proc_naming::full;
        if (json.find(full ? "\n  \"names\": \"full\",\n" : "\n  \"names\": \"report\",\n") ==
            json.npos)
            fail("the JSON view does not say the run's naming");
        if (full)
            return;
        // 25 is the 23 characters plus "()". Unresolved names are held to it as well as defined
        // ones, since both come from the same scan.
        const auto cut = [](std::string_view name) {
            if (name.size() > 25)
                fail("procedure name longer than the report's naming keeps", name);
        };
        for (const auto& [key, p] : xref.procs)
            cut(p.name);
        for (const auto& [key, u] : xref.unresolved_procs)
            cut(u.name);
    }

    // The first script's part of the model is what its scan reported.
    void first_script_agrees_with_its_scan() const {
        // Chooses the bytes as fixture_files_with does, the input's or else the fixture's; if the
        // two choices differed, the scan would be of another text than the run read.
        std::string bytes(input.main_script != nullptr ? *input.main_script
                                                       : std::string_view(fixture_files[0].text));
        make_dos_text(bytes);
        // A second, separate scan with the run's naming. Only totals are compared with the model,
        // so a loss or a duplicate shows, but a changed name or line does not.
        const scan_events events = scan_text(bytes, input.naming);
        const script_entry* main = find_script(xref, "main");
        if (main == nullptr)
            fail("main without an entry");
        // After a failed read the model's line count may stop short, so it is not compared.
        if (!main->read_failed && main->lines != events.lines)
            fail("main's line count is not its scan's");
        const std::uint32_t fold = fold_of("main");
        std::size_t references = 0;
        std::size_t problems = 0;
        std::size_t mentions = 0;
        for (const scan_event& e : events.events) {
            // Each comparison adds 0 or 1. Reference and call events are summed together because
            // the model keeps both in its one references list.
            references += e.kind == scan_event_kind::reference || e.kind == scan_event_kind::call;
            problems += e.kind == scan_event_kind::problem;
            mentions += e.kind == scan_event_kind::mention;
        }
        // Compares folds, so a place counts as main's whichever spelling of the name it was stored
        // under.
        const auto from_main = [&](const place& at) { return xref.names.fold(at.script) == fold; };
        if (references != static_cast<std::size_t>(std::count_if(
                              xref.references.begin(), xref.references.end(),
                              [&](const reference& ref) { return from_main(ref.from); })))
            fail("main's references are not its scan's");
        if (problems != static_cast<std::size_t>(
                            std::count_if(xref.problems.begin(), xref.problems.end(),
                                          [&](const problem& pr) { return from_main(pr.at); })))
            fail("main's problems are not its scan's");
        if (mentions != static_cast<std::size_t>(
                            std::count_if(xref.mentions.begin(), xref.mentions.end(),
                                          [&](const reference& m) { return from_main(m.from); })))
            fail("main's mentions are not its scan's");
    }
};

// Walks the report forward. A match found early only keeps the cursor behind the true place,
// so the walk never fails on a report that holds everything in order.
struct report_cursor {
    const check& c;
    // Offset of the first byte not yet matched; it moves forward, except for the one-byte step
    // back in expect_entry.
    std::size_t pos = 0;

    // Searches from the cursor on and moves past the match, so two successive calls demand their
    // texts in that order and without overlap.
    void expect(std::string_view text, const char* rule) {
        const std::size_t at = c.report.find(text, pos);
        if (at == c.report.npos)
            fail(rule, text);
        pos = at + text.size();
    }
    // The step back by one lets the line feed that ended the previous match also start this entry:
    // a heading ending in "-------\n" leaves the cursor just after the line feed the search needs.
    // At 0 there is nothing to step back over, and the unsigned offset would wrap.
    void expect_entry(std::string_view name) {
        // An entry starts a line and its name is followed by at least one space.
        pos = pos == 0 ? 0 : pos - 1;
        expect("\n" + std::string(name) + " ", "entry missing from the report");
    }
    // Blanked names are skipped, as the lists need not show them; an undefined call is looked for
    // in the unresolved section instead.
    void expect_names(const name_set& set) {
        name_set_walk(c.xref.names, set, [&](const name_node& n) {
            if (!is_blank(c.xref.names, n))
                expect(std::string(c.text(n.id)) + " ", "name missing from a list of the report");
        });
    }
};

// The cursor makes the order here part of the rule: sections, the entries in registry order, and
// within an entry called_by before calls. A change of layout in the report writer has to be
// matched here.
void check_report(const check& c) {
    report_cursor at{c};
    at.expect("MODULE CROSS REFERENCE\n\nSCRIPTS\n-------\n", "report heading");
    for (const auto& [key, s] : c.xref.scripts) {
        at.expect_entry(s.name);
        at.expect_names(s.called_by);
        at.expect_names(s.calls);
    }
    at.expect("\f\nPROCEDURES\n----------\n", "procedures heading");
    for (const auto& [key, p] : c.xref.procs) {
        at.expect_entry(p.name);
        at.expect("found in:  " + std::string(p.found_in), "procedure without its script");
        at.expect_names(p.called_by);
        at.expect_names(p.calls);
    }
    at.expect("\f\nUNRESOLVED REFERENCES\n---------------------\n", "unresolved heading");
    // Both registries share the one section, scripts first, so no heading is expected between
    // them.
    for (const auto* reg : {&c.xref.unresolved_scripts, &c.xref.unresolved_procs}) {
        for (const auto& [key, u] : *reg) {
            at.expect_entry(u.name);
            at.expect_names(u.called_by);
        }
    }
    at.expect("\f\nUNUSED SCRIPTS\n--------------\n", "unused scripts heading");
    for (const std::string& name : c.xref.unused_scripts)
        at.expect(name + "\n\n", "unused script missing from the report");
    // The size is tested first because size() - 2 would wrap on a shorter report.
    const std::string_view report = c.report;
    if (report.size() < 2 || report.substr(report.size() - 2) != "\f\n")
        fail("report does not end with a page break");
}

} // namespace

namespace {

// Everything one run wrote: the report, standard output and error, the log, the JSON view.
struct run_texts {
    bool analyzed = false;
    std::string report, out, err, log, json;
    // Compares every member, so a text added to the struct is covered by the comparison between
    // one and four threads.
    bool operator==(const run_texts&) const = default;
};

memory_file_system fixture_files_with(const fuzz_input& input) {
    memory_file_system fs;
    for (const fixture_file& f : fixture_files)
        fs.add_file(f.name, f.text);
    // A directory that looks like a script: it exists, but is no file to read or list.
    fs.add_folder("folder.sc");
    // Added after the fixtures and under a fixture's name, so that the input's text is the one the
    // run reads as main.sc.
    if (input.main_script != nullptr)
        fs.add_file("main.sc", std::string(*input.main_script));
    if (input.scripts_file != nullptr)
        fs.add_file(SCRIPTS_FILE, std::string(*input.scripts_file));
    return fs;
}

// The job count is a parameter of its own because it is all that may differ between the two runs
// compared.
run_options options_for(const fuzz_input& input, int jobs) {
    run_options options;
    options.first_script = "main";
    options.width = input.width;
    options.jobs = jobs;
    options.naming = input.naming;
    // Left unset without a list, so the run does not look for a file that was never added.
    if (input.scripts_file != nullptr)
        options.scripts_file = SCRIPTS_FILE;
    return options;
}

// The model is filled in for the caller to check; the streams are local, so what they hold must be
// copied into the result before they go.
run_texts run_once(file_system& fs, const run_options& options, cross_reference& xref) {
    memory_stream out, err, log, report, json;
    diagnostics d;
    d.out = out.file;
    d.err = err.file;
    d.log = log.file;
    run_texts texts;
    texts.analyzed = analyze_application(xref, fs, d, options);
    // A stopped run writes no view, which leaves report and json empty; run_and_check relies on
    // that.
    if (texts.analyzed) {
        {
            // The inner block ends this writer's life before the JSON view starts, and the
            // enclosing one ends the JSON writer before the texts are read below.
            output view(report.file);
            write_report(xref, {options.width}, view);
        }
        output view(json.file);
        write_json(xref, {}, view);
    }
    // text() flushes the stream and gives a view of its buffer; the assignment copies the bytes,
    // which the stream frees on return.
    texts.report = report.text();
    texts.out = out.text();
    texts.err = err.text();
    texts.log = log.text();
    texts.json = json.text();
    return texts;
}

} // namespace

void run_and_check(const fuzz_input& input) {
    memory_file_system fs = fixture_files_with(input);
    cross_reference xref;
    // One thread first: this run is checked rule by rule, then serves as the measure for the
    // threaded one.
    const run_texts texts = run_once(fs, options_for(input, 1), xref);
    const bool analyzed = texts.analyzed;
    const check c{xref, texts.report, input};
    if (!analyzed) {
        // Only a queued script that is no file stops the run, and it says which.
        if (texts.out.find("Unable to open ") == std::string::npos)
            fail("run stopped without saying why");
        if (!c.report.empty())
            fail("report written for a run that stopped");
    }
    // These three hold even for a run that stopped part way. The checks inside the next block need
    // the link pass and the written views.
    c.queued_scripts(analyzed);
    c.locations();
    c.first_script_agrees_with_its_scan();
    if (analyzed) {
        c.registries();
        check_report(c);
        if (!is_json_document(texts.json))
            fail("the JSON view is no JSON document", texts.json);
        c.naming_kept(texts.json);
    }
    // Reading ahead on threads changes no byte of anything the run writes.
    cross_reference threaded_xref;
    // The file system is reused but the model is new, since entries of the first run would spoil
    // the second.
    if (run_once(fs, options_for(input, 4), threaded_xref) != texts)
        fail("four threads wrote other bytes than one");
}

// The name is written by length, as it may come from fuzzed bytes and hold a NUL or lack a
// terminator. The flush comes before abort(), which need not flush open streams.
void fail(const char* rule, std::string_view name) {
    std::fprintf(stderr, "kobril fuzz: %s: \"", rule);
    std::fwrite(name.data(), 1, name.size(), stderr);
    std::fprintf(stderr, "\"\n");
    std::fflush(stderr);
    std::abort();
}
