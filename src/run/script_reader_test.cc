// Reading ahead on threads changes nothing: random applications read with one thread and with
// several give the same bytes, and a stop ends every thread.
#include "run/script_reader.h"

#include "report/view.h"
#include "run/run_loop.h"
#include "run/unused_scripts.h"
#include "scan/recording.h"
#include "testing.h"
#include "xref/link_pass.h"
#include "xref/liveness.h"
#include "xref/script_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

// An application of random scripts: plays and libraries among them (some missing, some in
// capitals, some folders), procedures opened and left open, closed ones, long names that agree
// in their first 23 letters, calls, problems, CR LF or LF.
memory_file_system random_application(std::mt19937& random, int scripts) {
    memory_file_system fs;
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    const auto script_name = [&](int i) { return "s" + std::to_string(i); };
    for (int i = 0; i < scripts; ++i) {
        std::string text;
        const int lines = 1 + pick(30);
        for (int line = 0; line < lines; ++line) {
            switch (pick(15)) {
            case 0:
            case 1:
                text += "PLAY \"" + script_name(pick(scripts + 3)) + "\"";
                break;
            case 2:
                text += "READLIB \"" + script_name(pick(scripts)) + "\" IMMEDIATE P";
                break;
            case 3:
                text += "AUTOLIB = \"" + script_name(pick(scripts)) + "\"";
                break;
            case 4:
                text += "PROC P" + std::to_string(pick(20)) + "()";
                break;
            case 5:
                text += "ENDPROC";
                break;
            case 6:
                text += "PLAY dir + x"; // a problem
                break;
            case 7:
                text += "; PLAY \"" + script_name(pick(scripts)) + "\" in a comment";
                break;
            case 8:
                text += (pick(2) == 0 ? "PROC CLOSED P" : "proc Closed\nP") +
                        std::to_string(pick(20)) + "(x)";
                break;
            case 9:
                text += "PROC CustomerAddressValidationStep" + std::to_string(pick(5)) + "()";
                break;
            case 10:
                text += "CustomerAddressValidationStep" + std::to_string(pick(6)) + "(x)";
                break;
            default:
                text += "P" + std::to_string(pick(25)) + "(x) + UPPER(y)";
                break;
            }
            text += pick(2) == 0 ? "\r\n" : "\n";
        }
        std::string file = script_name(i) + ".sc";
        if (pick(10) == 0)
            file = "S" + std::to_string(i) + ".SC";
        if (i > 0 && pick(40) == 0)
            fs.add_folder(file); // named like a script: the run stops when it is queued
        else
            fs.add_file(file, text, i > 0 && pick(50) == 0);
    }
    fs.add_file("extra.lst", "s" + std::to_string(scripts - 1) + "\ngone\n");
    return fs;
}

std::string outcome_text(const run_outcome& o) {
    return "status " + std::to_string(o.status) + "\n--- out\n" + o.out + "--- err\n" + o.err +
           "--- log\n" + o.log;
}

// In either naming: a worker that scanned in the other would change the bytes.
TEST(ScriptReader, ThreadsGiveTheBytesOfOneThread) {
    std::mt19937 random(11);
    int complete_runs = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        memory_file_system fs = random_application(random, 5 + round * 3);
        std::string serial_of[2];
        for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
            SCOPED_TRACE(naming == proc_naming::full ? "full names" : "report names");
            run_options options;
            options.first_script = "s0";
            options.scripts_file = round % 3 == 0 ? "extra.lst" : "";
            options.format = round % 2 == 0 ? view_format::text : view_format::json;
            options.naming = naming;
            options.jobs = 1;
            const std::string serial = outcome_text(run_in_process(fs, options));
            for (const int jobs : {2, 4, 9}) {
                options.jobs = jobs;
                ASSERT_EQ(serial, outcome_text(run_in_process(fs, options))) << "jobs " << jobs;
            }
            serial_of[naming == proc_naming::full] = serial;
        }
        // A run stopped by a script it cannot open writes no view: the namings agree there.
        if (serial_of[0].starts_with("status 0\n")) {
            ++complete_runs;
            EXPECT_NE(serial_of[0], serial_of[1]);
        }
    }
    // The applications hold what the namings tell apart, so the option reached the scan.
    EXPECT_GE(complete_runs, 10);
}

// The run loop's steps by hand, each scan replayed from the facts the workers made, or, with
// facts false, from facts the recorder makes of its events: the messages, then the text and
// JSON views.
std::string recorded(memory_file_system& fs, proc_naming naming, int jobs, bool facts) {
    cross_reference xref;
    xref.naming = naming;
    captured_stream out, views;
    diagnostics d;
    d.out = out.stream;
    d.err = out.stream;
    name_atoms atoms;
    {
        dos_files files(fs);
        script_queue queue;
        recorder rec(xref, queue, files, d);
        script_reader reader(files, jobs, naming, false, facts ? &atoms : nullptr);
        script_scan scan;
        enqueue_if_absent(queue, "s0");
        add_first_script(xref, "s0");
        std::size_t expected = 0;
        for (std::size_t i = 0; i < queue.names.size(); ++i) {
            expect_scripts(reader, queue.names, expected, queue.names.size());
            expected = queue.names.size();
            const std::string name = queue.names[i];
            take_script_scan(reader, i, name, scan);
            if (scan.status == read_status::unopened)
                return "stopped at " + name + "\n" + out.text();
            // Facts are made by the workers wherever they are given atoms to intern names in.
            EXPECT_EQ(reader.set.atoms != nullptr, scan.facts_made);
            EXPECT_TRUE(facts || !scan.facts_made);
            say_processing(d, name);
            begin_script(rec, name);
            if (scan.facts_made)
                replay_facts(rec, scan.events, scan.facts);
            else
                record_events(rec, scan.events);
            say_line_count(d, scan.events.lines);
        }
        link_calls(xref);
        mark_dead_code(xref, {});
        list_unused_scripts(xref, files, queue);
    }
    {
        output o(views.stream);
        for (const view_format format : {view_format::text, view_format::json}) {
            view_options v;
            v.format = format;
            write_view(xref, v, o);
        }
    }
    // Mentions are in no view.
    std::string mentions;
    for (const reference& m : xref.mentions)
        mentions += std::string(xref.names.text(m.target)) + " " +
                    std::string(xref.names.text(m.from.script)) + " " +
                    std::to_string(m.from.line) + " " + std::to_string(m.from.offset) + "\n";
    return out.text() + "--- views\n" + views.text() + "--- mentions\n" + mentions;
}

// Facts made by the workers, interning names at once, record what facts made on the run's
// thread alone do, in either naming, at any number of threads.
TEST(ScriptReader, FactsOfTheWorkersRecordWhatFactsMadeAloneRecord) {
    std::mt19937 random(23);
    int complete = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        memory_file_system fs = random_application(random, 5 + round * 4);
        for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
            SCOPED_TRACE(naming == proc_naming::full ? "full names" : "report names");
            const std::string events = recorded(fs, naming, 1, false);
            complete += events.starts_with("stopped") ? 0 : 1;
            for (const int jobs : {1, 2, 4, 9})
                ASSERT_EQ(events, recorded(fs, naming, jobs, true)) << "jobs " << jobs;
        }
    }
    EXPECT_GE(complete, 20);
}

// A chain longer than the window: scripts read from the folder for their names alone, most
// without their facts, are read again at their place or given their facts when it wants them;
// every scan taken comes with facts that record what facts made alone record.
TEST(ScriptReader, AChainPastTheWindowTakesEveryScanWithItsFacts) {
    memory_file_system fs;
    const int length = 1500;
    for (int i = 0; i < length; ++i) {
        std::string text = "PROC P" + std::to_string(i % 13) + "()\r\nP" + std::to_string(i % 7) +
                           "(x)\r\nENDPROC\r\n";
        if (i % 9 == 0)
            text += "READLIB \"s" + std::to_string((i * 7) % length) + "\" P1\r\n";
        text += "PLAY \"s" + std::to_string(i + 1) + "\"\r\n";
        fs.add_file(i % 17 == 0 ? "S" + std::to_string(i) + ".SC" : "s" + std::to_string(i) + ".sc",
                    text);
    }
    fs.add_file("s" + std::to_string(length) + ".sc", "x = 1\r\n");
    const std::string serial = recorded(fs, proc_naming::report, 1, false);
    EXPECT_NE(std::string::npos, serial.find(">>Processing s1500"));
    for (const int jobs : {3, 4, 9})
        ASSERT_EQ(serial, recorded(fs, proc_naming::report, jobs, true)) << "jobs " << jobs;
}

// A first script that names hundreds, read before any worker foresees them: the names it
// tells are looked up with the reader's lock let go, the same files as one thread finds, some
// in capitals, some missing, some by another name of the same file, some named twice.
TEST(ScriptReader, AScriptNamingHundredsGivesTheBytesOfOneThread) {
    memory_file_system fs;
    std::string main_text;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "m" + std::to_string(i);
        switch (i % 6) {
        case 0:
            main_text += "PLAY \"" + name + "\"\r\n";
            break;
        case 1:
            main_text += "PLAY \".\\\\" + name + "\"\r\n";
            break;
        case 2:
            main_text += "READLIB \"M" + std::to_string(i) + "\" P" + std::to_string(i) + "\r\n";
            break;
        case 3:
            main_text += "PLAY \"gone" + std::to_string(i) + "\"\r\n";
            break;
        default:
            main_text += "PLAY \"m" + std::to_string(i / 2) + "\"\r\nPLAY \"" + name + "\"\r\n";
            break;
        }
        fs.add_file(i % 7 == 0 ? "M" + std::to_string(i) + ".SC" : name + ".sc",
                    "PROC P" + std::to_string(i) + "()\r\nPLAY \"m" +
                        std::to_string((i * 3) % 400) + "\"\r\n");
    }
    fs.add_file("main.sc", main_text);
    run_options options;
    options.first_script = "main";
    options.jobs = 1;
    const std::string serial = outcome_text(run_in_process(fs, options));
    EXPECT_NE(std::string::npos, serial.find(">>Processing m399"));
    for (const int jobs : {2, 4, 9}) {
        options.jobs = jobs;
        ASSERT_EQ(serial, outcome_text(run_in_process(fs, options))) << "jobs " << jobs;
    }
}

// A script that cannot be opened stops the run at its turn, whatever the threads read ahead,
// and no message of a later script comes out.
TEST(ScriptReader, AStopInQueueOrderEndsTheRunWithNothingAfterIt) {
    memory_file_system fs;
    std::string main_text;
    for (int i = 0; i < 200; ++i)
        main_text += "PLAY \"m" + std::to_string(i) + "\"\r\n";
    fs.add_file("main.sc", main_text);
    for (int i = 0; i < 200; ++i)
        fs.add_file("m" + std::to_string(i) + ".sc", "PLAY x\r\n");
    fs.add_folder("m7.sc/"); // replaced by a folder: m7 exists but is no file
    fs.files.erase("m7.sc");
    std::erase_if(fs.entries, [](const auto& entry) {
        return entry.first == "m7.sc" && entry.second == entry_kind::file;
    });
    run_options options;
    options.first_script = "main";
    options.jobs = 1;
    const run_outcome serial = run_in_process(fs, options);
    EXPECT_EQ(1, serial.status);
    EXPECT_EQ("Unable to open m7.sc\n", serial.out);
    EXPECT_EQ(std::string::npos, serial.err.find(">>Processing m8"));
    for (const int jobs : {2, 8}) {
        options.jobs = jobs;
        EXPECT_EQ(outcome_text(serial), outcome_text(run_in_process(fs, options))) << jobs;
    }
}

// A chain of scripts, each naming the next, is read ahead from the folder's files: what is read
// but never queued leaves no trace, and the file found for a name is the run's own.
TEST(ScriptReader, AChainReadAheadFromTheFolderGivesTheBytesOfOneThread) {
    memory_file_system fs;
    const int length = 300;
    for (int i = 0; i < length; ++i) {
        const std::string next = "c" + std::to_string(i + 1);
        std::string text = "PROC P" + std::to_string(i % 7) + "()\r\n";
        switch (i % 5) {
        case 0:
            text += "PLAY \"" + next + "\"\r\n";
            break;
        case 1:
            text += "PLAY \".\\\\" + next + "\"\r\n"; // .\next: another name, the same file
            break;
        case 2:
            text += "READLIB \"DUP\" P\r\nPLAY \"" + next + "\"\r\n";
            break;
        default:
            text +=
                "PLAY \"" + next + "\"\r\nPLAY \"gone\"\r\nP" + std::to_string(i % 9) + "(x)\r\n";
            break;
        }
        // Some in capitals: the name is matched without regard to case.
        fs.add_file(i % 11 == 0 ? "C" + std::to_string(i) + ".SC" : "c" + std::to_string(i) + ".sc",
                    text, i == 150);
    }
    fs.add_file("c" + std::to_string(length) + ".sc", "ENDPROC\r\n");
    // Two files that differ in case alone: the run's lookup picks one, the readers ahead read both.
    fs.add_file("Dup.sc", "PROC Dup()\r\n");
    fs.add_file("DUP.SC", "PROC Other()\r\nPLAY x\r\n");
    // Never queued: a problem, a read failure, calls and plays that must not show.
    fs.add_file("unused.sc", "PLAY x\r\nPLAY \"c7\"\r\nLost(1)\r\n", true);
    fs.add_file("orphan.sc", "PLAY \"lonely\"\r\n");
    fs.add_file("lonely.sc", "PROC Lonely()\r\n");
    fs.add_folder("folder.sc/");
    run_options options;
    options.first_script = "C0";
    for (const view_format format : {view_format::text, view_format::json}) {
        options.format = format;
        options.jobs = 1;
        const std::string serial = outcome_text(run_in_process(fs, options));
        EXPECT_NE(std::string::npos, serial.find(">>Processing c300"));
        EXPECT_EQ(std::string::npos, serial.find("Lonely()"));
        for (const int jobs : {2, 4, 9}) {
            options.jobs = jobs;
            ASSERT_EQ(serial, outcome_text(run_in_process(fs, options))) << "jobs " << jobs;
        }
    }
}

// The reader foresees the queue from the scans; told another, it reads what it is told.
TEST(ScriptReader, AQueueOtherThanTheOneForeseenIsReadAsTold) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"a\"\r\nPLAY \"b\"\r\n");
    fs.add_file("a.sc", "PLAY \"c\"\r\n");
    fs.add_file("b.sc", "x = 1\r\n");
    fs.add_file("c.sc", "y = 2\r\n");
    dos_files files(fs);
    script_reader reader(files, 4, proc_naming::report, false);
    std::deque<std::string> names{"main"};
    expect_scripts(reader, names, 0, 1);
    script_scan scan;
    take_script_scan(reader, 0, "main", scan);
    EXPECT_EQ("main.sc", scan.found);
    // Foreseen: a, then b; told: b, then c, then a.
    names.insert(names.end(), {"b", "c", "a"});
    expect_scripts(reader, names, 1, 4);
    for (std::size_t i = 1; i < names.size(); ++i) {
        take_script_scan(reader, i, names[i], scan);
        EXPECT_EQ(names[i] + ".sc", scan.found);
        EXPECT_EQ(read_status::read, scan.status);
    }
}

TEST(ScriptReader, TellsTheProcessorsItMayUse) { EXPECT_GE(available_processors(), 1); }

} // namespace
