// The run loop: whole analyses in the process, side by side, and the failures that stop one.
#include "run/run_loop.h"

#include "report/view.h"
#include "run/options.h"
#include "testing.h"
#include "xref/link_pass.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Lines in DOS form: CR LF after each.
std::string dos_lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        // The last line gets its CR LF too, and the program counts what follows it as one more
        // line: two lines here are reported as 3, and an empty script as 1.
        text += "\r\n";
    }
    return text;
}

// Two applications that share script and procedure names, each with its own meaning of them,
// so that anything one run kept and the next one saw would show in the second report.
void write_first_application(const scratch_dir& dir) {
    // Init is defined and called here. The script "missing" has no file, yet the run is expected
    // to end with status 0: a script that is played but not found does not stop it.
    dir.write("main.sc", dos_lines({
                             "PROC Init()",
                             "   PLAY \"Menu\"",
                             "ENDPROC",
                             "Init()",
                             "READLIB \"tools\"",
                             "PLAY \"missing\"",
                         }));
    // The file name is in upper case while main plays "Menu", so the lookup has to ignore case.
    // The model keeps the name as the folder spells it.
    dir.write("MENU.SC", dos_lines({"Show()", "AUTOLIB = x"}));
    // The byte 1A ends a DOS text file, so the PLAY after it is not read. If it were, old.sc would
    // be reached and no longer listed as unused.
    dir.write("tools.sc", dos_lines({"PROC Show()", "ENDPROC"}) + "\x1A" + "PLAY \"old\"\r\n");
    dir.write("old.sc", ""); // the one script never reached
}

void write_second_application(const scratch_dir& dir) {
    // Init is called here too, but its definition is in report.sc. No menu.sc exists in this
    // folder, so a "menu" entry in this model could come from the first application alone. PLAY
    // choice gives no quoted script name.
    dir.write("main.sc", dos_lines({
                             "; the same names, another application",
                             "PLAY \"report\"",
                             "Init()",
                             "PLAY \"menu\"",
                             "PLAY choice",
                         }));
    dir.write("report.sc", dos_lines({"PROC Init()", "   Total()", "ENDPROC", "PROC Total()",
                                      "ENDPROC", "Gone()"}));
    // report is named here and also played by main, so one script reaches the run by two ways;
    // tools is reached through this list alone.
    dir.write("extra.lst", dos_lines({"report", "tools"}));
    dir.write("tools.sc", "");
    // Playing main does not make spare a used script: nothing plays or lists spare itself, so it
    // is expected among the unused ones.
    dir.write("spare.sc", "PLAY \"main\"");
}

// The name differs in case from main.sc and carries an extension. The run cuts it at the dot to
// MAIN and must still find the file.
run_options first_options() {
    run_options options;
    options.first_script = "MAIN.SC";
    return options;
}

run_options second_options() {
    run_options options;
    options.first_script = "main";
    options.scripts_file = "extra.lst";
    options.width = 80;
    return options;
}

// The same arguments, as the command line gives them.
const std::vector<std::string> first_arguments = {"MAIN.SC"};
// These must stay in step with second_options: first script, scripts file, then width. Otherwise
// the comparison with the real program is between two different runs.
const std::vector<std::string> second_arguments = {"main", "extra.lst", "80"};

// Each part is checked with EXPECT, so one mismatch does not hide the others, and the trace set by
// the caller tells which application it belongs to.
void expect_same_outcome(const run_outcome& want, const run_outcome& got) {
    EXPECT_EQ(want.status, got.status);
    EXPECT_EQ(want.out, got.out);
    EXPECT_EQ(want.err, got.err);
    EXPECT_EQ(want.log, got.log);
}

// A run in the process with objects of its own: a file system, a model, streams.
run_outcome fresh_run(const scratch_dir& dir, const run_options& options) {
    real_file_system fs(dir.path);
    return run_in_process(fs, options);
}

TEST(RunLoop, TwoAnalysesOneAfterTheOtherAreEachAsARunOfItsOwn) {
    scratch_dir first, second;
    write_first_application(first);
    write_second_application(second);

    // One after the other, in both orders.
    real_file_system first_fs(first.path), second_fs(second.path);
    // The order is first, second, second, first, so each application runs once before the other
    // and once after it. State left in the process by either would make its pair differ.
    const run_outcome first_then = run_in_process(first_fs, first_options());
    const run_outcome second_after = run_in_process(second_fs, second_options());
    const run_outcome second_then = fresh_run(second, second_options());
    const run_outcome first_after = fresh_run(first, first_options());

    EXPECT_EQ(0, first_then.status);
    EXPECT_EQ(0, second_after.status);
    // The two applications must give different reports and progress; if they were alike, a leak
    // from one into the other could pass unseen.
    EXPECT_NE(first_then.out, second_after.out);
    EXPECT_NE(first_then.err, second_after.err);
    {
        SCOPED_TRACE("first application");
        expect_same_outcome(first_then, first_after);
        expect_same_outcome(first_then, fresh_run(first, first_options()));
    }
    {
        SCOPED_TRACE("second application");
        expect_same_outcome(second_then, second_after);
        expect_same_outcome(second_then, fresh_run(second, second_options()));
    }
}

TEST(RunLoop, TwoAnalysesOnTwoThreadsAreEachAsARunOfItsOwn) {
    scratch_dir first, second;
    write_first_application(first);
    write_second_application(second);
    // The outcomes to compare with are taken before any thread starts, so they come from runs with
    // nothing beside them.
    const run_outcome first_alone = fresh_run(first, first_options());
    const run_outcome second_alone = fresh_run(second, second_options());

    run_outcome first_beside, second_beside;
    // Each thread writes an outcome of its own, and both are read after the joins, so no lock is
    // needed. The joins also keep the captured locals alive for as long as the threads use them.
    std::thread one([&] { first_beside = fresh_run(first, first_options()); });
    std::thread two([&] { second_beside = fresh_run(second, second_options()); });
    one.join();
    two.join();
    expect_same_outcome(first_alone, first_beside);
    expect_same_outcome(second_alone, second_beside);
}

TEST(RunLoop, ModelOfEachRunIsItsOwn) {
    scratch_dir first, second;
    write_first_application(first);
    write_second_application(second);
    real_file_system first_fs(first.path), second_fs(second.path);
    cross_reference first_model, second_model;
    run_in_process(first_fs, first_options(), first_model);
    run_in_process(second_fs, second_options(), second_model);

    // first_script keeps the case it was given in, less the extension, while found_in below holds
    // "main" for the same script.
    EXPECT_EQ("MAIN", first_model.first_script);
    EXPECT_EQ("main", second_model.first_script);
    EXPECT_EQ("MENU.SC", find_script(first_model, "menu")->file);
    // main plays "menu" in the second application, but without a file it gets no script entry. An
    // entry here would have come from the first model.
    EXPECT_EQ(nullptr, find_script(second_model, "menu"));
    ASSERT_NE(nullptr, find_proc(first_model, "Init()"));
    ASSERT_NE(nullptr, find_proc(second_model, "Init()"));
    EXPECT_EQ("main", find_proc(first_model, "Init()")->found_in);
    EXPECT_EQ("report", find_proc(second_model, "Init()")->found_in);
    EXPECT_EQ(nullptr, find_proc(first_model, "Total()"));
    EXPECT_EQ(names{"old"}, first_model.unused_scripts);
    EXPECT_EQ(names{"spare"}, second_model.unused_scripts);
}

// Scripts read ahead on worker threads are recorded in queue order all the same.
TEST(RunLoop, ThreadsThatReadScriptsChangeNothing) {
    scratch_dir first, second;
    write_first_application(first);
    write_second_application(second);
    for (const auto& [dir, base] :
         {std::pair{&first, first_options()}, std::pair{&second, second_options()}}) {
        run_options options = base;
        // One job gives the outcome that the other job counts are held against.
        options.jobs = 1;
        const run_outcome alone = fresh_run(*dir, options);
        // 0 means as many threads as there are processors. 8 is more than the scripts either
        // application reaches, so some workers may find nothing to read.
        for (const int jobs : {0, 2, 8}) {
            SCOPED_TRACE(dir->path + " with jobs " + std::to_string(jobs));
            options.jobs = jobs;
            expect_same_outcome(alone, fresh_run(*dir, options));
        }
    }
}

// The real program, started in dir with arguments, as the golden runner starts it.
struct program_outcome {
    // Stays false when the program could not be started, which keeps that apart from a run that
    // ended with a failure status.
    bool ran = false;
    run_outcome outcome;
};

// The kobril built beside the test binaries, or the one KOBRIL_BINARY names.
std::string program_path() {
    if (const char* named = std::getenv("KOBRIL_BINARY"))
        return named;
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "";
    // Two steps up from the test binary: build/tests/some_test gives build/kobril.
    return (self.parent_path().parent_path() / "kobril").string();
}

program_outcome run_program(const scratch_dir& dir, const std::vector<std::string>& arguments) {
    program_outcome result;
    const std::string program = program_path();
    if (program.empty() || access(program.c_str(), X_OK) != 0)
        return result;
    // The captures lie in the application's own folder, so they are removed again below before
    // another run lists its scripts.
    const std::string out_path = dir.path + "/.stdout", err_path = dir.path + "/.stderr";
    const pid_t child = fork();
    if (child < 0)
        return result;
    if (child == 0) {
        // The files are opened before chdir, so a relative folder path still means the same place.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.path.c_str()) != 0)
            _exit(127);
        // Descriptors 0, 1 and 2 survive the exec, so the program writes straight into the two
        // files.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execv takes pointers to non-const char but does not write through them, hence the casts.
        // The strings outlive the call, and the list must end with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached when execv fails. _exit leaves out the exit handlers and stdio buffers copied
        // from the test process, which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    // 127 is what the child returns when its set-up or the exec fails, so it is not taken as the
    // program's own status.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return result;
    result.ran = true;
    result.outcome.status = WEXITSTATUS(status);
    result.outcome.out = read_file(out_path);
    result.outcome.err = read_file(err_path);
    result.outcome.log = read_file(dir.path + "/Kobril.err");
    // The folder is left as it was: the program's files are no scripts, but are removed anyway.
    for (const std::string& path : {out_path, err_path, dir.path + "/Kobril.err"})
        std::filesystem::remove(path);
    return result;
}

TEST(RunLoop, EachAnalysisInTheProcessIsAsTheProgramRunAlone) {
    scratch_dir first, second;
    write_first_application(first);
    write_second_application(second);
    real_file_system first_fs(first.path), second_fs(second.path);
    const run_outcome first_in_process = run_in_process(first_fs, first_options());
    const run_outcome second_in_process = run_in_process(second_fs, second_options());

    const program_outcome first_program = run_program(first, first_arguments);
    if (!first_program.ran)
        GTEST_SKIP() << "no kobril at " << program_path() << " (set KOBRIL_BINARY)";
    // The first run has shown that the program is there, so a failure to start it now fails the
    // test instead of skipping it.
    const program_outcome second_program = run_program(second, second_arguments);
    ASSERT_TRUE(second_program.ran);
    {
        SCOPED_TRACE("first application");
        expect_same_outcome(first_program.outcome, first_in_process);
    }
    {
        SCOPED_TRACE("second application");
        expect_same_outcome(second_program.outcome, second_in_process);
    }
}

// A query reads what it quotes on the workers: the lines of each script as it is scanned, the
// unused files on the pool's threads. Enough references for the entry graph to be made on
// threads too, procedures that call one another across scripts, and unused files to quote.
TEST(RunLoop, QueriesOnThreadsAnswerAsOnOne) {
    scratch_dir dir;
    constexpr int SCRIPTS = 40;
    constexpr int UNUSED = 30;
    std::string main = "PROC Start()\n  Show(1)\nENDPROC\n";
    for (int s = 0; s < SCRIPTS; ++s) {
        const std::string n = std::to_string(s);
        main += "PLAY \"part" + n + "\"\n";
        std::string part = "; part " + n + "\nPROC Part" + n + "()\n";
        for (int i = 0; i < 150; ++i) {
            part += "  Part" + std::to_string((s * 7 + i) % SCRIPTS) + "()\n";
            if (i % 50 == 0)
                part += "  PLAY \"lib\\show\"\n";
        }
        // Left open in every fifth script: the next one's statements are its.
        if (s % 5 != 0)
            part += "ENDPROC\n";
        part += "Show(" + n + ")\nPROC Dead" + n + "()\n  Part0()\nENDPROC\n";
        dir.write("part" + n + ".sc", part);
    }
    dir.write("main.sc", main);
    dir.write("lib/show.sc", "PROC Show(x)\nENDPROC\n");
    for (int u = 0; u < UNUSED; ++u) {
        dir.write("unused" + std::to_string(u) + ".sc",
                  u % 3 == 0 ? "" : "   PROC Spare" + std::to_string(u) + "()  \r\nShow()\n");
    }
    const std::vector<std::vector<std::string>> questions = {
        {"--dead"},
        {"--dead", "--format=json"},
        {"--callers=Show"},
        {"--callers=part3"},
        {"--callees=Part7"},
        {"--references=show"},
        {"--tree"},
        {"--tree=part2", "--reverse"},
        {"--definition=unused4"},
        {"--callees=unused5"},
    };
    for (const std::vector<std::string>& question : questions) {
        SCOPED_TRACE(question.front());
        std::vector<std::string> arguments = question;
        arguments.push_back("--jobs=1");
        arguments.push_back("main");
        const program_outcome alone = run_program(dir, arguments);
        ASSERT_TRUE(alone.ran) << "no kobril at " << program_path();
        EXPECT_EQ(0, alone.outcome.status) << alone.outcome.err;
        EXPECT_FALSE(alone.outcome.out.empty());
        for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
            SCOPED_TRACE(jobs);
            arguments[arguments.size() - 2] = jobs;
            const program_outcome threaded = run_program(dir, arguments);
            ASSERT_TRUE(threaded.ran);
            expect_same_outcome(alone.outcome, threaded.outcome);
        }
        if (question.size() == 1 && question.front() == "--dead") {
            // Every unused file is answered, with its line 1 where it has one.
            std::size_t unused = 0;
            for (std::size_t at = 0;
                 (at = alone.outcome.out.find("(unused)", at)) != std::string::npos; ++at)
                ++unused;
            EXPECT_EQ(static_cast<std::size_t>(UNUSED), unused);
            EXPECT_NE(std::string::npos,
                      alone.outcome.out.find("unused4.sc:1:1: unused4 (unused): PROC Spare4()\n"))
                << alone.outcome.out;
        }
    }
}

// What stops a run, and what does not.

struct captured_diagnostics {
    captured_diagnostics() {
        d.out = out.stream;
        d.err = err.stream;
        d.log = log.stream;
    }
    ~captured_diagnostics() { d.log = nullptr; } // the captured stream closes it
    // d borrows these streams. It is declared after them and so destroyed before them.
    captured_stream out, err, log;
    diagnostics d;
};

TEST(RunLoop, MissingFirstScriptStopsTheRun) {
    const std::pair<std::string, std::string> cases[] = {
        {"x", "Unable to open x.sc\n"},
        {"X.SC", "Unable to open X.sc\n"}, // cut at its dot, case kept
        {"lib\\x", "Unable to open lib\\x.sc\n"},
    };
    for (const auto& [first, message] : cases) {
        SCOPED_TRACE(first);
        memory_file_system fs;
        // Another script is present, to show that the run does not fall back on it when the named
        // one is missing.
        fs.add_file("main.sc", "");
        captured_diagnostics messages;
        cross_reference xref;
        run_options options;
        options.first_script = first;
        // The first script is queued without a look at the folder, so the failure comes when
        // scan_script takes position 0. That is before its progress line, which is why the error
        // stream and the log stay empty.
        EXPECT_FALSE(analyze_application(xref, fs, messages.d, options));
        EXPECT_EQ(message, messages.out.text());
        EXPECT_EQ("", messages.err.text());
        EXPECT_EQ("", messages.log.text());

        // As a whole run: the message alone on standard output, status 1, no view.
        const run_outcome outcome = run_in_process(fs, options);
        EXPECT_EQ(1, outcome.status);
        EXPECT_EQ(message, outcome.out);
        EXPECT_EQ("", outcome.err);
    }
}

TEST(RunLoop, QueuedScriptThatCannotBeOpenedStopsTheRunInQueueOrder) {
    memory_file_system fs;
    fs.add_file("main.sc", dos_lines({"PLAY \"menu\"", "PLAY \"lib\""}));
    fs.add_other("MENU.SC"); // found, so queued, but no file to read
    fs.add_file("lib.sc", "");
    // With 4 jobs lib may already be read when menu fails; the outcome must be the same as with
    // one.
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        run_options options;
        options.first_script = "main";
        options.jobs = jobs;
        const run_outcome outcome = run_in_process(fs, options);
        EXPECT_EQ(1, outcome.status);
        // The message has the name as the PLAY wrote it, with .sc added, not the MENU.SC of the
        // folder.
        EXPECT_EQ("Unable to open menu.sc\n", outcome.out);
        // main was recorded; lib, queued after menu, never is, even if it was read ahead.
        EXPECT_EQ(">>Processing main\n  3 lines\n\n", outcome.err);
        EXPECT_EQ(">>main\n  3 lines\n\n", outcome.log);
    }
}

TEST(RunLoop, ScriptReadErrorIsSaidAndTheRunGoesOn) {
    memory_file_system fs;
    // The bytes before the failure are read, and what they refer to is followed.
    fs.add_file("main.sc", dos_lines({"PLAY \"menu\""}), true);
    fs.add_file("menu.sc", "");
    run_options options;
    options.first_script = "main";
    cross_reference xref;
    const run_outcome outcome = run_in_process(fs, options, xref);
    EXPECT_EQ(0, outcome.status);
    const std::string message = "Error reading stream\n";
    // substr throws when it starts past the end, so a short output has to stop the test here.
    ASSERT_GE(outcome.out.size(), message.size());
    EXPECT_EQ(message, outcome.out.substr(0, message.size()));
    EXPECT_EQ("MODULE CROSS REFERENCE\n", outcome.out.substr(message.size(), 23));
    // No line count for a script not read to its end.
    EXPECT_EQ(">>Processing main\n>>Processing menu\n  1 lines\n\n", outcome.err);
    EXPECT_EQ(">>main\n>>menu\n  1 lines\n\n", outcome.log);

    const script_entry* main = find_script(xref, "main");
    ASSERT_NE(nullptr, main);
    EXPECT_TRUE(main->read_failed);
    // The count is stored after a complete read and stays 0 otherwise. The file name is set before
    // the read status is looked at, so it is there even for a failed script.
    EXPECT_EQ(0, main->lines);
    EXPECT_EQ("main.sc", main->file);
    const script_entry* menu = find_script(xref, "menu");
    ASSERT_NE(nullptr, menu);
    EXPECT_FALSE(menu->read_failed);
    // The events read before the failure are recorded first, so main's PLAY still counts as a call
    // of menu.
    EXPECT_EQ(names{"main"}, names_of(xref, menu->called_by));
}

TEST(RunLoop, ScriptsFileReadErrorIsSaidAndTheRunGoesOn) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    fs.add_file("lib.sc", "");
    fs.add_file("extra.lst", dos_lines({"lib"}), true);
    run_options options;
    options.first_script = "main";
    options.scripts_file = "extra.lst";
    cross_reference xref;
    const run_outcome outcome = run_in_process(fs, options, xref);
    EXPECT_EQ(0, outcome.status);
    // 44 characters are both lines: 21 for the message and 23 for the report's heading.
    EXPECT_EQ("Error reading stream\nMODULE CROSS REFERENCE\n", outcome.out.substr(0, 44));
    // main comes before lib because the first script is queued before the scripts file is read.
    EXPECT_EQ(">>Processing main\n  1 lines\n\n>>Processing lib\n  1 lines\n\n", outcome.err);
    const script_entry* lib = find_script(xref, "lib");
    ASSERT_NE(nullptr, lib);
    // A script named by the scripts file has no calling script, so this marker stands as its
    // caller.
    EXPECT_EQ(names{"*Command line*"}, names_of(xref, lib->called_by));
}

TEST(RunLoop, ScriptsFileThatCannotBeOpenedIsSaidAndTheRunGoesOn) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    run_options options;
    options.first_script = "main";
    options.scripts_file = "nosuch.lst";
    const run_outcome outcome = run_in_process(fs, options);
    EXPECT_EQ(0, outcome.status);
    // Unlike a first script that cannot be opened, this is said on the error stream and leaves the
    // status at 0. It precedes main's progress because the list is read before the loop starts.
    EXPECT_EQ("Unable to open nosuch.lst\n>>Processing main\n  1 lines\n\n", outcome.err);
    EXPECT_EQ("MODULE CROSS REFERENCE\n", outcome.out.substr(0, 23));
}

// An application whose lists are long and many: every script plays the next few and calls
// procedures defined in others (some twice, some nowhere, some in another case), a procedure
// called from everywhere, a script named like a call, problems inside procedures, names that
// agree in their first 23 letters, and scripts that are never reached.
memory_file_system wide_application(std::mt19937& random, int scripts) {
    memory_file_system fs;
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    const auto proc = [&](int n) { return "Proc" + std::to_string(n); };
    for (int i = 0; i < scripts; ++i) {
        std::string text;
        for (int play = 0; play < 1 + pick(4); ++play)
            text += "PLAY \"s" + std::to_string(pick(scripts + 5)) + "\"\n";
        if (i == 0)
            text += "PLAY \"p1()\"\nREADLIB \"s1\" Proc1\n";
        for (int line = 0; line < pick(25); ++line) {
            switch (pick(9)) {
            case 0:
                text += "PROC " + proc(pick(3 * scripts)) + "()\n";
                break;
            case 1:
                text += "ENDPROC\n";
                break;
            case 2:
                text += "PLAY dir + x\n"; // a problem
                break;
            case 3:
                text += "Nowhere" + std::to_string(pick(30)) + "(x)\n";
                break;
            case 4:
                text += "PROC CustomerAddressValidationStep" + std::to_string(pick(4)) + "()\n";
                break;
            case 5:
                text += "customeraddressvalidationstep" + std::to_string(pick(5)) + "(1)\n";
                break;
            case 6:
                text += "AUTOLIB = \"s" + std::to_string(pick(scripts)) + "\"\n";
                break;
            default:
                text += (pick(2) == 0 ? "PROC" : "proc") + std::to_string(pick(3 * scripts)) +
                        "(x) + Everywhere()\n";
                break;
            }
        }
        fs.add_file((pick(8) == 0 ? "S" : "s") + std::to_string(i) + ".sc", text);
    }
    fs.add_file("p1().sc",
                "PROC Everywhere()\nENDPROC\nProc1(x)\nPROC P1()\n  Proc1(x)\nENDPROC\n");
    fs.add_file("extra.lst", "s1\nnone\n");
    return fs;
}

// Each view of the model, written by one thread and by the pool in blocks of every size.
std::vector<view_options> every_view() {
    std::vector<view_options> views;
    for (const view_format format : {view_format::text, view_format::json, view_format::dot,
                                     view_format::tags, view_format::html}) {
        view_options view;
        view.format = format;
        views.push_back(view);
    }
    views[0].width = 60; // lines wrapped often
    for (const view_format format : {view_format::json, view_format::dot, view_format::html}) {
        view_options view;
        view.format = format;
        view.focus = "proc1";
        view.depth = 1;
        views.push_back(view);
    }
    return views;
}

std::string view_text(const cross_reference& xref, const view_options& view, worker_pool* pool) {
    std::vector<text_chunk> chunks;
    chunk_stock stock;
    {
        output out(chunks, stock);
        write_view(xref, view, out, pool);
    }
    std::string text;
    for (const text_chunk& chunk : chunks)
        text.append(chunk.bytes.get(), chunk.size);
    return text;
}

// The link, the freeze and the views on many threads, in blocks as small as one entry, give
// the bytes of one thread, in both namings.
TEST(RunLoop, LinkAndViewsOnThreadsGiveTheBytesOfOneThread) {
    std::mt19937 random(25);
    const std::vector<view_options> views = every_view();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        memory_file_system fs = wide_application(random, 10 + 15 * round);
        for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
            run_options options;
            options.first_script = "s0";
            options.scripts_file = "extra.lst";
            options.naming = naming;
            options.jobs = 1;
            cross_reference alone;
            ASSERT_EQ(0, run_in_process(fs, options, alone).status);
            for (const int jobs : {2, 5}) {
                options.jobs = jobs;
                cross_reference linked;
                ASSERT_EQ(0, run_in_process(fs, options, linked).status);
                worker_pool pool(jobs);
                // Blocks of the writers' own size with few threads, of one and three entries
                // with more.
                const std::vector<std::size_t> block_sizes =
                    jobs == 2 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{1, 3};
                for (const std::size_t block_items : block_sizes) {
                    pool.block_items = block_items;
                    for (const view_options& view : views) {
                        ASSERT_EQ(view_text(alone, view, nullptr), view_text(linked, view, &pool))
                            << view_format_name(view.format) << " focus '" << view.focus << "', "
                            << jobs << " jobs, blocks of " << block_items;
                    }
                }
            }
        }
    }
}

// Lists too long for one thread to sort while the others sort the rest are sorted by all.
TEST(RunLoop, ListsOfThousandsOfNamesAreTheSameOnThreads) {
    memory_file_system fs;
    constexpr int SCRIPTS = 9000;
    std::string main = "PROC Everywhere()\nENDPROC\n";
    for (int i = SCRIPTS; i > 0; --i) {
        main += "PLAY \"s" + std::to_string(i) + "\"\n";
        fs.add_file("s" + std::to_string(i) + ".sc", "Everywhere()\nNowhere(" + std::to_string(i) +
                                                         ")\nProc" + std::to_string(i % 97) +
                                                         "(x)\n");
    }
    fs.add_file("main.sc", main);
    run_options options;
    options.first_script = "main";
    options.jobs = 1;
    cross_reference alone;
    ASSERT_EQ(0, run_in_process(fs, options, alone).status);
    ASSERT_EQ(SCRIPTS, static_cast<int>(find_proc(alone, "Everywhere()")->called_by.nodes.size()));
    options.jobs = 4;
    cross_reference linked;
    ASSERT_EQ(0, run_in_process(fs, options, linked).status);
    worker_pool pool(4);
    for (const view_format format : {view_format::text, view_format::json}) {
        view_options view;
        view.format = format;
        EXPECT_EQ(view_text(alone, view, nullptr), view_text(linked, view, &pool))
            << view_format_name(format);
    }
}

} // namespace
