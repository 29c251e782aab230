// The rename property: a random application, a random rename, the edit applied as a client
// applies it, and the application analysed again.
#include "rename_property.h"

#include "common/dos_files.h"
#include "common/name_field.h"
#include "lsp/rename_proof.h"
#include "lsp/server.h"
#include "testing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

using nlohmann::json;

// Makes a small application from a stream of picks, asks a language server for one rename in it,
// and checks that the edit changes the wanted names and nothing else. run_rename_trial writes the
// files and asks; it or file_moved then takes the wanted facts from the old model, carries out the
// edit with apply and compares with a second server in analyse_again. The wanted facts must come
// before the disk changes, because expected_names compares files there. Each pick uses one byte of
// input while some are left and stirs it into state, which alone drives the later picks.
std::uint32_t trial_choices::pick(std::uint32_t count) {
    std::uint32_t value = 0;
    if (at < bytes.size()) {
        value = static_cast<unsigned char>(bytes[at++]);
        state ^= value + (state << 6) + (state >> 2);
    } else {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The high 31 bits are taken, since the low bits of a generator of this kind repeat after
        // short periods.
        value = static_cast<std::uint32_t>(state >> 33);
    }
    // A byte has 256 values, so with a larger count only 0 to 255 can come up while input is left.
    // A count of 0 gives 0 instead of a division by zero.
    return count == 0 ? 0 : value % count;
}

namespace {

// The scripts of every trial, and how a literal may name each: a doubled backslash is one.
struct script_spellings {
    const char* file;
    std::vector<const char*> literals;
};
const script_spellings SCRIPTS[] = {
    {"s1.sc", {"s1", ".\\\\s1", "S1", "./s1"}},
    {"s2.sc", {"s2", ".\\\\s2"}},
    {"sub/s4.sc",
     {"sub\\\\s4", "sub/s4", ".\\\\sub\\\\s4", "sub\\\\.\\\\s4", "sub\\\\..\\\\sub\\\\s4",
      "SUB\\\\S4", "sub\\s4"}},
    {"sub/S5.SC", {"sub\\\\s5", "sub/S5"}},
};
// The last two differ only in their 28th character, so a naming that keeps fewer makes them one
// procedure.
const char* const PROCS[] = {"Foo", "Bar", "Init", "ValidateCustomerAddressLine1",
                             "ValidateCustomerAddressLine2"};
// Some of these clash with a name in use (S1, s2, Init, BAR), one differs from a procedure in case
// alone (foo), some hold a blank or a bracket, and one ends in (), which expected_names takes off.
const char* const NEW_NAMES[] = {"Renamed", "r2",
                                 "Qq",      "S1",
                                 "s2",      "foo",
                                 "a(b",     "verylongname",
                                 "Init",    "ValidateCustomerAddressLine9",
                                 "PLAY",    "x y",
                                 "",        "con",
                                 "BAR",     "Zed()"};

template <typename T, std::size_t N> const T& one_of(trial_choices& c, const T (&items)[N]) {
    return items[c.pick(N)];
}

// The script, the literal and the procedure are picked before the kind of statement, used or not,
// so each statement takes at least four picks. A plain call has two of the eight kinds.
std::string statement(trial_choices& c) {
    const script_spellings& s = one_of(c, SCRIPTS);
    const std::string literal = s.literals[c.pick(static_cast<std::uint32_t>(s.literals.size()))];
    const std::string proc = one_of(c, PROCS);
    switch (c.pick(8)) {
    case 0:
        return "PLAY \"" + literal + "\"\n";
    case 1:
        return "WRITELIB \"" + literal + "\" " + proc + "\n";
    case 2:
        return "READLIB \"" + literal + "\" " + proc + "\n";
    case 3:
        return "AUTOLIB = \"" + literal + "\"\n";
    case 4:
    case 5:
        return "  " + proc + "()\n";
    case 6:
        return "PROC " + proc + "()\n  " + std::string(one_of(c, PROCS)) + "()\nENDPROC\n";
    default:
        return c.pick(2) == 0 ? "; " + proc + " in a comment\n" : "PLAY x\n";
    }
}

std::string script_text(trial_choices& c) {
    std::string text;
    for (std::uint32_t n = 1 + c.pick(6); n > 0; --n)
        text += statement(c);
    return text;
}

// The messages a server wrote since last asked.
std::vector<json> take_output(language_server& server) {
    message_reader reader;
    add_bytes(reader, server.output);
    // Cleared once read, so the next exchange does not see these messages again.
    server.output.clear();
    std::vector<json> got;
    std::string body;
    std::string error;
    // Stops at the first outcome other than a message, so a framing error ends the list the same
    // way as running out of bytes does.
    while (next_message(reader, body, error) == read_outcome::message)
        got.push_back(json::parse(body));
    return got;
}

// Sends one message and gives back the answer with the same id, or null when there is none. An id
// of 0 makes a notification: it is sent without an id and the result is always null. Other
// messages written meanwhile are dropped.
json exchange(language_server& server, int id, const std::string& method, const json& params) {
    json message = {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    if (id != 0)
        message["id"] = id;
    serve_message(server, message.dump());
    // Waiting work is done before the output is read, so an answer written only then is still
    // found.
    serve_waiting(server);
    for (json& m : take_output(server)) {
        if (id != 0 && m.contains("id") && m["id"] == id)
            return m;
    }
    return nullptr;
}

// A server over the folder, its first model built.
void start(language_server& server, const std::string& folder, const json& options,
           const json& capabilities) {
    exchange(server, 1, "initialize",
             {{"rootUri", "file://" + folder},
              {"capabilities", capabilities},
              {"initializationOptions", options}});
    exchange(server, 0, "initialized", json::object());
    // The answer is not looked at: the callers go on to read applications.front()->model, which
    // must be there by now.
    exchange(server, 2, "workspace/symbol", {{"query", ""}});
}

// A list of text edits applied to a text, each range of the text before any of them.
std::string edited(std::string text, std::vector<json> list, std::string& fault) {
    const text_lines lines = index_lines(text);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    for (const json& e : list) {
        text_position from;
        text_position to;
        if (!read_position(e["range"]["start"], from) || !read_position(e["range"]["end"], to))
            fault = "an edit's range holds no positions";
        // Added after a fault too, so that spans[i] still belongs to list[i].
        spans.emplace_back(offset_at(lines, from), offset_at(lines, to));
    }
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The last span goes first. With spans 2 to 4 and 10 to 12, replacing at 10 leaves offset 2
    // right, while the other way round a longer text at 2 would shift the second span.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return spans[a].first > spans[b].first; });
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        // In this order the next span is the earlier one, so it must end no later than the one at
        // k starts: 2 to 5 beside 5 to 7 passes, 2 to 6 does not.
        if (spans[order[k + 1]].second > spans[order[k]].first)
            fault = "two edits of one file overlap";
    }
    for (const std::size_t i : order)
        text.replace(spans[i].first, spans[i].second - spans[i].first,
                     list[i]["newText"].get<std::string>());
    return text;
}

// Cuts the scheme, the folder and a slash off by length alone: with the folder /tmp/k, 7 + 6 + 1 =
// 14 characters go and sub/s4.sc is left. Nothing is compared or decoded, so the uri has to begin
// with that folder exactly as written.
std::string path_of(const std::string& uri, const std::string& folder) {
    return uri.substr(std::string("file://").size() + folder.size() + 1);
}

// The workspace edit applied as a client applies it: documentChanges in order, each text edit
// on the file as it then is, each rename moving the file.
void apply(const std::string& folder, const json& edit, std::string& fault) {
    if (edit.contains("documentChanges")) {
        for (const json& change : edit["documentChanges"]) {
            if (change.contains("textDocument")) {
                const std::string file =
                    folder + "/" + path_of(change["textDocument"]["uri"], folder);
                const std::string text =
                    edited(read_file(file), change["edits"].get<std::vector<json>>(), fault);
                // Binary mode, as in read_file, so the line ends outside the edits go back as they
                // were.
                std::FILE* out = std::fopen(file.c_str(), "wb");
                std::fwrite(text.data(), 1, text.size(), out);
                std::fclose(out);
            } else if (change["kind"] == "rename") {
                const std::string to = folder + "/" + path_of(change["newUri"], folder);
                // On POSIX std::filesystem::rename replaces an existing file without a word, so
                // the target is looked for first.
                if (std::filesystem::exists(to))
                    fault = "a file rename onto a file that exists";
                std::filesystem::rename(folder + "/" + path_of(change["oldUri"], folder), to);
            }
        }
        return;
    }
    // This form has one list for each file and moves no files, so the order in which the files are
    // done does not matter.
    for (const auto& [uri, list] : edit["changes"].items()) {
        const std::string file = folder + "/" + path_of(uri, folder);
        const std::string text = edited(read_file(file), list.get<std::vector<json>>(), fault);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

// What the model's names become when what the cursor names is renamed to typed: found from
// the model alone, as a user would expect it.
renamed_names expected_names(const workspace_model& model, const std::string& folder,
                             const entry_id& entry, std::string typed,
                             const std::string* moved_to = nullptr) {
    renamed_names names;
    const cross_reference& xref = model.xref;
    // The brackets are not part of the name typed: Zed() counts as Zed.
    if (typed.ends_with("()"))
        typed.resize(typed.size() - 2);
    if (entry.type == entry_type::procedure) {
        // The limit counts the bare name. The () goes on after the cut, so a name that was cut
        // short still ends in it.
        std::string key = typed.substr(0, std::min(typed.size(), proc_name_length(xref.naming)));
        capitalize_name(key);
        names.procs.emplace(std::string(entry_name(xref, entry)), key + "()");
        return names;
    }
    std::string word = typed;
    lowercase_name(word);
    // The result is used without a test, so entry has to be a script of this model.
    const script_entry* renamed = xref.scripts.lookup_fold(entry.fold);
    // Each spelling is a script of its own in the model, so every one whose file is the same file
    // on disk is renamed, not just the one asked for.
    for (const auto& [key, s] : xref.scripts) {
        std::error_code error;
        // With an error_code, equivalent gives false for a file it cannot look up, and that
        // spelling stays as it is.
        if (s.file.empty() || !std::filesystem::equivalent(folder + "/" + s.file,
                                                           folder + "/" + renamed->file, error))
            continue;
        const std::string name(s.name);
        std::string prefix = name.substr(0, dos_name_start(name));
        if (moved_to != nullptr) {
            // Moved to another folder: every spelling names the new folder.
            prefix = moved_to->substr(0, moved_to->rfind('/') + 1);
            std::replace(prefix.begin(), prefix.end(), '/', '\\');
            lowercase_name(prefix);
        }
        names.scripts.emplace(name, prefix + word);
    }
    return names;
}

// The application analysed again after the edit, against what was wanted.
void analyse_again(rename_trial& trial, const std::string& folder, const json& options,
                   const json& capabilities, const std::vector<std::string>& want) {
    language_server after;
    after.log = std::tmpfile();
    start(after, folder, options, capabilities);
    const std::vector<std::string> got = model_facts(after.applications.front()->model->xref);
    std::fclose(after.log);
    if (got == want)
        return;
    std::vector<std::string> lost;
    std::vector<std::string> gained;
    // set_difference needs both lists in sorted order. What was wanted and is missing goes to
    // lost, what came up unwanted goes to gained.
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(lost));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                        std::back_inserter(gained));
    trial.fault = "the application analysed again is not the old one with the name changed:";
    for (const std::string& line : lost)
        trial.fault += "\n  lost: " + line;
    for (const std::string& line : gained)
        trial.fault += "\n  gained: " + line;
}

// A script file renamed or moved in the editor: the literals the server gives back applied,
// then the file moved, as the client does after workspace/willRenameFiles.
rename_trial file_moved(rename_trial& trial, trial_choices& c, language_server& before,
                        const std::string& folder, const std::vector<std::string>& files,
                        const json& options, const json& capabilities) {
    const workspace_model& model = *before.applications.front()->model;
    const std::string& file = files[c.pick(static_cast<std::uint32_t>(files.size()))];
    const char* const targets[] = {"moved.sc",   "sub/moved.sc",     "sub2/moved.sc", "S1.sc",
                                   "sub/x(y.sc", "averylongname.sc", "moved.txt"};
    const std::string to = one_of(c, targets);
    trial.asked = "the file " + file + " moved to " + to;
    const json answer = exchange(before, 3, "workspace/willRenameFiles",
                                 {{"files",
                                   {{{"oldUri", "file://" + folder + "/" + file},
                                     {"newUri", "file://" + folder + "/" + to}}}}});
    std::fclose(before.log);
    // An error counts as no answer here, unlike for a rename: a move that brings no edits has to
    // come back as a null result.
    if (answer.is_null() || !answer.contains("result")) {
        trial.fault = "willRenameFiles got no answer: " + answer.dump();
        return trial;
    }
    const json& edit = answer["result"];
    if (edit.is_null())
        return trial; // nothing to follow, or said why: the client moves the file regardless
    trial.answered = true;
    const script_file* in = file_of_path(model, file);
    if (in == nullptr) {
        trial.fault = "edits for a file the application does not read";
        return trial;
    }
    // For sub/x(y.sc this gives x(y, without the folder and the last extension. Each target has a
    // dot, so rfind finds one.
    std::string word = to.substr(to.rfind('/') + 1);
    word.resize(word.rfind('.'));
    // The folder parts are compared with their slash. From sub/s4.sc to sub/moved.sc both are
    // sub/, and each spelling keeps its prefix; to moved.sc it is sub/ against nothing, and the
    // prefixes are built anew.
    const bool elsewhere = to.substr(0, to.rfind('/') + 1) != file.substr(0, file.rfind('/') + 1);
    // Worked out before apply and the move, while the old paths still exist for expected_names to
    // compare.
    const std::vector<std::string> want =
        model_facts(model.xref, expected_names(model, folder, {entry_type::script, in->script},
                                               word, elsewhere ? &to : nullptr));
    // apply opens files under the paths in the edit, so it runs while the moved file is still in
    // its old place.
    apply(folder, edit, trial.fault);
    // No trial has a folder sub2 until now, and rename does not make folders.
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + to).parent_path());
    std::filesystem::rename(folder + "/" + file, folder + "/" + to);
    // analyse_again overwrites the fault, so one found earlier would be lost.
    if (trial.fault.empty())
        analyse_again(trial, folder, options, capabilities, want);
    return trial;
}

} // namespace

rename_trial run_rename_trial(trial_choices& c) {
    rename_trial trial;
    scratch_dir dir;
    std::vector<std::string> files = {"main.sc"};
    // main.sc is always made, and its last two lines play s1 and sub\s4 whatever was picked, so
    // both are referred to even when their files are left out below.
    dir.write("main.sc", script_text(c) + "PLAY \"s1\"\nPLAY \"sub\\\\s4\"\n");
    for (const script_spellings& s : SCRIPTS) {
        // About one file in five is left out, so that literals may name a script that has no file.
        if (c.pick(5) == 0)
            continue;
        files.emplace_back(s.file);
        dir.write(s.file, script_text(c));
    }
    json options = {{"names", c.pick(2) == 0 ? "report" : "full"}};
    if (c.pick(2) == 0) {
        std::string list;
        // No file is called gone, and S1.SC differs in case from the file written. Each line is
        // listed or not, and those listed end in either kind of line end.
        for (const char* line : {"s2", "sub/s4", "sub\\\\s5", "S1.SC", "gone"}) {
            if (c.pick(2) == 0)
                list += std::string(line) + (c.pick(2) == 0 ? "\r\n" : "\n");
        }
        dir.write("extra.txt", list);
        options["scriptsFile"] = "extra.txt";
    }
    // One trial in three has a client that announces neither documentChanges nor file renames.
    // apply reads both forms of edit.
    const json capabilities =
        c.pick(3) == 0
            ? json::object()
            : json{{"workspace",
                    {{"workspaceEdit",
                      {{"documentChanges", true}, {"resourceOperations", {"rename"}}}}}}};
    // Written down before any edit, since apply changes the files in place.
    for (const std::string& file : files)
        trial.application += "== " + file + "\n" + read_file(dir.path + "/" + file);
    trial.application += "options " + options.dump() + ", capabilities " + capabilities.dump();

    language_server before;
    before.log = std::tmpfile();
    start(before, dir.path, options, capabilities);
    const workspace_model& model = *before.applications.front()->model;
    const std::string& file = files[c.pick(static_cast<std::uint32_t>(files.size()))];
    const std::string text = read_file(dir.path + "/" + file);
    const text_lines lines = index_lines(text);
    // The + 1 lets the cursor stand after the last byte.
    const std::uint32_t offset = c.pick(static_cast<std::uint32_t>(text.size()) + 1);
    const text_position at = position_at(lines, offset);
    // A quarter of the trials move a file instead. file_moved picks a file of its own, and the
    // cursor picked above goes unused.
    if (c.pick(4) == 0)
        return file_moved(trial, c, before, dir.path, files, options, capabilities);
    const std::string typed = c.pick(8) == 0 ? std::string(260, 'x') : one_of(c, NEW_NAMES);
    trial.asked = file + ":" + std::to_string(at.line) + ":" + std::to_string(at.character) +
                  " to \"" + typed + "\"";
    // What the cursor names, as the model has it; nothing to rename when it names nothing.
    std::optional<entry_id> entry;
    // Found from the model and not from the answer, so that the two can be held against each other
    // below.
    if (const script_file* in = file_of_path(model, file)) {
        if (const std::optional<script_token> token = token_at(model, *in, offset))
            entry = entity_of_token(model, *token);
    }
    const json answer = exchange(before, 3, "textDocument/rename",
                                 {{"textDocument", {{"uri", "file://" + dir.path + "/" + file}}},
                                  {"position", {{"line", at.line}, {"character", at.character}}},
                                  {"newName", typed}});
    // Only the log is closed: before itself has to stay, as model refers into it until the wanted
    // facts are made.
    std::fclose(before.log);
    if (answer.is_null() || (!answer.contains("result") && !answer.contains("error"))) {
        trial.fault = "the rename got no answer";
        return trial;
    }
    // A refusal passes at any cursor position as long as it gives a reason. The files are then not
    // analysed again.
    if (answer.contains("error")) {
        trial.refusal = answer["error"]["message"];
        if (trial.refusal.empty())
            trial.fault = "a refusal without a reason";
        return trial;
    }
    trial.answered = true;
    if (!entry || (entry->type != entry_type::procedure && entry->type != entry_type::script)) {
        trial.fault = "a rename answered where the cursor names no procedure or script";
        return trial;
    }
    const std::vector<std::string> want =
        model_facts(model.xref, expected_names(model, dir.path, *entry, typed));
    apply(dir.path, answer["result"], trial.fault);
    if (!trial.fault.empty())
        return trial;
    analyse_again(trial, dir.path, options, capabilities, want);
    return trial;
}
