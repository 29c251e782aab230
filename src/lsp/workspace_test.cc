#include "lsp/workspace.h"

#include "lsp/methods.h"
#include "report/output.h"
#include "report/view.h"
#include "testing.h"
#include "xref/entries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Every view of the model, and what the server keeps beside it, as one text: two models that
// give the same text answer every request alike.
std::string picture(const workspace_model& model) {
    std::string text;
    for (const view_format format : {view_format::text, view_format::json, view_format::dot,
                                     view_format::tags, view_format::html}) {
        char* bytes = nullptr;
        std::size_t size = 0;
        FILE* stream = open_memstream(&bytes, &size);
        {
            output out(stream);
            view_options options;
            options.format = format;
            write_view(model.xref, options, out);
        }
        std::fclose(stream);
        text.append(bytes, size);
        std::free(bytes);
        text += "\n----\n";
    }
    const cross_reference& xref = model.xref;
    // The entry graph's lists, by the names of their entries.
    const entry_graph& g = xref.graph;
    for (const auto* lists : {&g.statements, &g.stated_by, &g.made, &g.made_by}) {
        text += "lists\n";
        for (std::uint32_t v = 0; v < g.size; ++v) {
            text += std::string(entry_name(xref, g.entries[v])) + ":";
            for (const std::uint32_t to : listed(*lists, v))
                text += " " + std::string(entry_name(xref, g.entries[to]));
            text += "\n";
        }
    }
    for (const auto& [name, e] : g.other_names)
        text += "other " + name + " " + std::string(entry_name(xref, e)) + "\n";
    for (const reference& ref : xref.references)
        text += std::string(xref.names.text(ref.target)) + " " +
                std::string(xref.names.text(ref.from.script)) + ":" +
                std::to_string(ref.from.line) + ":" + std::to_string(ref.from.offset) + "\n";
    for (const script_file& file : model.files) {
        text += "file " + file.path + " " + std::string(xref.names.text(file.script)) + " " +
                std::to_string(file.first_reference) + "-" + std::to_string(file.end_reference) +
                (file.references_in_order ? " in order" : " out of order") + "\n" + *file.bytes +
                "\n";
        for (std::size_t line = 0; line < file.lines->starts.size(); ++line)
            text += std::to_string(file.lines->starts[line]) + " ";
        for (const script_token& mark : file.marks) {
            text += "\nmark " + std::to_string(mark.start) + " " +
                    std::to_string(static_cast<int>(mark.role)) + " ";
            text += mark.role == token_role::definition
                        ? std::string(xref.procs.lookup_fold(mark.index)->name) + " " +
                              std::to_string(mark.which)
                        : std::to_string(mark.index);
        }
        text += "\n";
    }
    for (const named_symbol& symbol : model.symbols)
        text += "symbol " + std::string(symbol.name) + " " + symbol.file->path + "\n";
    for (const std::string& unused : model.unused_files)
        text += "unused " + unused + "\n";
    // What the build read of each file it holds, for the next build to share. (Workers read
    // ahead: a build on several threads may also keep a file it did not use.)
    for (const script_file& file : model.files) {
        const auto kept = model.texts.find(file.path);
        text += "text " + file.path + "\n" +
                (kept == model.texts.end() ? "none" : *kept->second.bytes) + "\n";
    }
    return text;
}

std::string said(const published_lists& lists) {
    std::string text;
    for (const auto& [uri, file] : lists) {
        text += uri + "\n";
        for (const published_diagnostic& d : file.list)
            text += std::to_string(d.start.line) + ":" + std::to_string(d.start.character) + "-" +
                    std::to_string(d.end.line) + ":" + std::to_string(d.end.character) + " " +
                    std::to_string(d.severity) + " " + d.message +
                    (d.unnecessary ? " unnecessary" : "") + "\n";
    }
    return text;
}

// Random applications, each script as lines, some as files on disk and some as documents
// open in the editor, changed step by step as an editor and a user change them.
struct random_application {
    explicit random_application(unsigned seed) : random(seed) {}

    std::mt19937 random;
    scratch_dir dir;
    std::map<std::string, std::vector<std::string>> scripts; // by file name
    std::set<std::string> on_disk;                           // else open documents
    std::string scripts_file;                                // its text

    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    }
    template <typename T> const T& any(const std::vector<T>& from) {
        return from[below(from.size())];
    }

    std::string procedure_name() {
        static const std::vector<std::string> names = {"Init",
                                                       "INIT",
                                                       "Total",
                                                       "Helper",
                                                       "Show",
                                                       "Nowhere",
                                                       "AVeryLongProcedureNameOfThirtyTwo",
                                                       "AVeryLongProcedureNameOfThirtyOne"};
        return any(names);
    }
    std::string script_name() {
        static const std::vector<std::string> names = {"menu", "MENU", "lib",     "tools", "gone",
                                                       "main", "a(1)", ".\\menu", "extra"};
        return any(names);
    }
    // A statement, or something the recognizer reads past.
    std::string statement() {
        switch (below(12)) {
        case 0:
            return "PLAY \"" + script_name() + "\"";
        case 1:
            return "READLIB \"" + script_name() + "\" " + procedure_name() + ", " +
                   procedure_name();
        case 2:
            return "AUTOLIB = \"" + script_name() + "\"";
        case 3:
            return "PROC " + procedure_name() + "()";
        case 4:
            return "PROC CLOSED " + procedure_name() + "()";
        case 5:
            return "ENDPROC";
        case 6:
            return "PLAY x";
        case 7:
            return "  " + procedure_name() + "(1)";
        case 8:
            return "x = " + procedure_name() + "(\"a\")";
        case 9:
            return "; " + procedure_name() + "() in a comment";
        case 10:
            return "MESSAGE \"" + procedure_name() + "()\"";
        default:
            return "x = 1";
        }
    }
    // Said again where it said it: blanks, comments and lines of no statement moved about.
    std::string nothing() {
        static const std::vector<std::string> lines = {"", "  ", "; a comment", "x = 2",
                                                       "\t; another"};
        return any(lines);
    }

    void make(std::size_t count) {
        static const std::vector<std::string> files = {"main.sc",  "menu.sc",  "lib.sc",
                                                       "tools.sc", "extra.sc", "a(1).sc"};
        for (std::size_t i = 0; i < count && i < files.size(); ++i) {
            std::vector<std::string>& lines = scripts[files[i]];
            for (std::size_t k = below(12); k > 0; --k)
                lines.push_back(statement());
            if (below(2) == 0)
                on_disk.insert(files[i]);
        }
        if (below(3) == 0)
            scripts_file = "tools\nextra\n";
    }

    std::string text_of(const std::string& file) const {
        std::string text;
        for (const std::string& line : scripts.at(file))
            text += line + "\n";
        return text;
    }

    // The documents and files as they are now.
    document_store documents() {
        document_store store;
        store.root = dir.path + "/";
        for (const auto& [file, lines] : scripts) {
            if (on_disk.count(file) != 0) {
                dir.write(file, text_of(file));
                continue;
            }
            open_document& document = store.by_uri["file://" + dir.path + "/" + file];
            document.path = file;
            set_document_text(document, text_of(file));
        }
        dir.write("extra.lst", scripts_file);
        return store;
    }

    // One change; its path, and whether it changed a file on disk.
    struct change {
        const char* what;
        std::string path;
        bool on_disk;
        std::string also = {}; // a file renamed: its old path
    };
    change step() {
        std::vector<std::string> files;
        for (const auto& [file, lines] : scripts)
            files.push_back(file);
        const std::string file = any(files);
        std::vector<std::string>& lines = scripts[file];
        const bool disk = on_disk.count(file) != 0;
        switch (below(13)) {
        case 10:
        case 11: {
            // A call typed, or one whose name is typed on: what it calls may be defined
            // nowhere yet.
            std::vector<std::size_t> calls;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].find("(1)") != std::string::npos)
                    calls.push_back(i);
            }
            if (calls.empty() || below(3) == 0) {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(below(lines.size() + 1)),
                             "  " + procedure_name() + "(1)");
                return {"a call added", file, disk};
            }
            std::string& line = lines[any(calls)];
            line.insert(line.find("(1)"), below(2) == 0 ? "x" : "T");
            return {"a call typed on", file, disk};
        }
        case 12: {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].find("(1)") != std::string::npos) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
            return {"a call removed", file, disk};
        }
        case 0:
        case 1:
        case 2:
        case 3:
            // Most edits move what a script says, or say nothing new.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(below(lines.size() + 1)),
                         nothing());
            return {"moved", file, disk};
        case 4:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(below(lines.size() + 1)),
                         statement());
            return {"a statement added", file, disk};
        case 5:
            // A script named somewhere else now: the queue's order moves.
            lines.insert(lines.begin(), "PLAY \"" + script_name() + "\"");
            return {"the queue's order moved", file, disk};
        case 6: {
            // A procedure left open at the file's end runs into the next script.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                if (*it == "ENDPROC") {
                    lines.erase(std::next(it).base());
                    return {"a procedure left open", file, disk};
                }
            }
            lines.push_back("PROC " + procedure_name() + "()");
            return {"a procedure left open", file, disk};
        }
        case 7:
            if (!lines.empty())
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(below(lines.size())));
            return {"a line removed", file, disk};
        case 8: {
            // A file made, removed, or renamed: where it stands on disk or in the editor.
            static const std::vector<std::string> names = {"menu.sc", "gone.sc", "tools.sc",
                                                           "extra.sc", "lib.sc"};
            const std::string other = any(names);
            if (other == "main.sc" || other == file)
                return {"nothing", file, disk};
            if (scripts.count(other) != 0) {
                const bool was_on_disk = on_disk.count(other) != 0;
                scripts.erase(other);
                on_disk.erase(other);
                if (was_on_disk)
                    std::remove((dir.path + "/" + other).c_str());
                return {"a file removed", other, was_on_disk};
            }
            if (file != "main.sc" && below(2) == 0) {
                scripts[other] = lines;
                if (disk)
                    on_disk.insert(other);
                const std::string from = file;
                scripts.erase(from);
                on_disk.erase(from);
                if (disk)
                    std::remove((dir.path + "/" + from).c_str());
                return {"a file renamed", other, true, from};
            }
            scripts[other] = {statement(), statement()};
            if (below(2) == 0)
                on_disk.insert(other);
            return {"a file made", other, on_disk.count(other) != 0};
        }
        default:
            scripts_file = below(2) == 0 ? "" : script_name() + "\n" + script_name() + "\n";
            return {"the scripts file changed", "extra.lst", true};
        }
    }
};

} // namespace

// After every change, the model the server keeps (edited where a change only moves what a
// script says, built from the last one otherwise) equals a fresh analysis of the same texts
// in every view, in what it keeps for the requests, and in its diagnostics; in both namings,
// on one thread and on four.
TEST(workspace_model, EveryChangeGivesWhatAFreshAnalysisGives) {
    std::size_t edited = 0;
    std::size_t built = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        random_application app(seed);
        app.make(2 + seed % 5);
        workspace_settings settings;
        settings.report_names = seed % 2 == 0;
        settings.jobs = seed % 4 < 2 ? 1 : 4;
        settings.scripts_file = "extra.lst";
        // Every script an entry point, and a first script typed in capitals, now and then.
        settings.all = seed % 3 == 0;
        settings.first_script = seed % 5 == 0 ? "MAIN" : "";
        SCOPED_TRACE("seed " + std::to_string(seed));
        document_store documents = app.documents();
        worker_pool pool(settings.jobs);
        analysis_cache cache;
        std::unique_ptr<workspace_model> model = build_workspace_model(
            documents, settings, nullptr, cache, {.everything = true, .paths = {}});
        const std::string root = documents.root;
        const nlohmann::json client = nlohmann::json::object();
        published_lists sent;
        span_cache spans;
        const auto collect = [](std::string&&) {};
        // Every file's diagnostics, as a client that asks for them all is sent them.
        const open_versions none;
        const push_request every{none, true, false};
        publish_diagnostics({*model, root, client}, sent, spans, every, collect);
        for (int k = 0; k < 30; ++k) {
            const random_application::change change = app.step();
            SCOPED_TRACE(std::to_string(k) + ": " + change.what + " " + change.path);
            documents = app.documents();
            analysis_changes changes{.everything = false, .paths = {change.path}};
            if (!change.also.empty())
                changes.paths.push_back(change.also);
            // As the server: a file changed on disk is read again by a build.
            std::vector<std::string> touched;
            if (!change.on_disk &&
                edit_workspace_model(*model, cache, documents, changes, touched, &pool)) {
                ++edited;
                publish_diagnostics({*model, root, client}, sent, spans, every, collect);
            } else {
                ++built;
                model = build_workspace_model(documents, settings, model.get(), cache, changes);
                publish_diagnostics({*model, root, client}, sent, spans, every, collect);
            }
            analysis_cache fresh_cache;
            const auto fresh = build_workspace_model(documents, settings, nullptr, fresh_cache,
                                                     {.everything = true, .paths = {}});
            ASSERT_EQ(picture(*fresh), picture(*model));
            published_lists fresh_sent;
            span_cache fresh_spans;
            publish_diagnostics({*fresh, root, client}, fresh_sent, fresh_spans, every, collect);
            ASSERT_EQ(said(fresh_sent), said(sent));
        }
    }
    // Both ways were taken, many times.
    EXPECT_GT(edited, 50u);
    EXPECT_GT(built, 100u);
}

// Edits that change a script's calls alone edit the model: a call added of a procedure defined
// nowhere, the last call of one removed (it goes, and what it alone kept live dies), a call
// moved to another procedure, one made inside a procedure that an earlier script left open;
// each gives what a fresh analysis gives.
TEST(workspace_model, AnEditOfCallsAloneLinksThemAgain) {
    const std::map<std::string, std::string> texts = {
        {"main.sc", "PLAY \"menu\"\nInit(1)\n"},
        {"menu.sc", "PLAY \"lib\"\nHelper(1)\nPROC Init()\n  Show(1)\nENDPROC\n"
                    "PROC Open()\n  Total(1)\n"},
        {"lib.sc", "  Inner(1)\nPROC Helper()\nENDPROC\nPROC Total()\nENDPROC\n"},
    };
    struct edit {
        const char* what;
        std::string file;
        std::string text;
    };
    const std::vector<edit> edits = {
        {"a call of a procedure defined nowhere", "main.sc",
         "PLAY \"menu\"\nInit(1)\nNowhere(2)\n"},
        {"the only call of a procedure removed", "main.sc", "PLAY \"menu\"\n"},
        {"a call in another procedure", "menu.sc",
         "PLAY \"lib\"\nHelper(1)\nPROC Init()\n  Helper(1)\nENDPROC\nPROC Open()\n"
         "  Total(1)\n"},
        {"a call in the procedure left open", "lib.sc",
         "  Inner(1)\n  Init(3)\nPROC Helper()\nENDPROC\nPROC Total()\nENDPROC\n"},
        {"a call of the same name in capitals", "main.sc", "PLAY \"menu\"\nINIT(1)\nInit(2)\n"},
        {"every call removed", "lib.sc", "PROC Helper()\nENDPROC\nPROC Total()\nENDPROC\n"},
    };
    for (const bool report_names : {false, true}) {
        for (const edit& e : edits) {
            SCOPED_TRACE(std::string(e.what) + (report_names ? ", report names" : ""));
            scratch_dir dir;
            document_store documents;
            documents.root = dir.path + "/";
            const auto open = [&](const std::string& file, const std::string& text) {
                open_document& document = documents.by_uri["file://" + dir.path + "/" + file];
                document.path = file;
                set_document_text(document, text);
            };
            for (const auto& [file, text] : texts)
                open(file, text);
            workspace_settings settings;
            settings.report_names = report_names;
            analysis_cache cache;
            auto model = build_workspace_model(documents, settings, nullptr, cache,
                                               {.everything = true, .paths = {}});
            open(e.file, e.text);
            std::vector<std::string> touched;
            ASSERT_TRUE(edit_workspace_model(*model, cache, documents,
                                             {.everything = false, .paths = {e.file}}, touched));
            EXPECT_EQ(e.file, touched.front());
            analysis_cache fresh_cache;
            const auto fresh = build_workspace_model(documents, settings, nullptr, fresh_cache,
                                                     {.everything = true, .paths = {}});
            EXPECT_EQ(picture(*fresh), picture(*model));
            // The next build from the edited model and its cache reads nothing wrong either.
            open("main.sc", "PLAY \"menu\"\nPLAY \"lib\"\nInit(1)\n");
            model = build_workspace_model(documents, settings, model.get(), cache,
                                          {.everything = false, .paths = {"main.sc"}});
            analysis_cache again_cache;
            const auto again = build_workspace_model(documents, settings, nullptr, again_cache,
                                                     {.everything = true, .paths = {}});
            EXPECT_EQ(picture(*again), picture(*model));
        }
    }
}
