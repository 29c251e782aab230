// Fuzz target: the language server's handling of messages. After initialize over a small
// workspace on disk, each line of the input is one message's body, served in order as the
// server's loop serves it ("$ROOT/" stands for the workspace's URI). Every frame the server
// writes must read back as JSON-RPC 2.0; each request and each message that is none is
// answered exactly once, with its id; every range holds positions; and at the end a request
// is still answered.
#include "json_check.h"

#include "lsp/server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using nlohmann::json;

namespace {

// The member of an object, or null: the fuzz checks never index what may be missing.
const json* member(const json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

bool is_string_member(const json& value, const char* key) {
    const json* m = member(value, key);
    return m != nullptr && m->is_string();
}

[[noreturn]] void fail(const char* rule, std::string_view detail = {}) {
    std::fprintf(stderr, "kobril fuzz: %s: %.*s\n", rule, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// A workspace with a library, callers in two scripts, a missing script, a problem statement,
// a dead procedure, a folder, a byte above 0x7F and CR LF lines.
struct workspace_file {
    const char* name;
    const char* text;
};
const workspace_file workspace_files[] = {
    {"main.sc", "AUTOLIB = \"lib\"\r\nPROC Start()\r\n  Helper()\r\n  PLAY \"menu\"\r\n"
                "ENDPROC\r\nStart()\r\nPLAY \"gone\"\r\nPLAY x\r\nPLAY \"sub\\deep\"\r\n"},
    {"lib.sc", "PROC Helper()\n  Nowhere()\nENDPROC\nPROC Unused()\n  Helper()\nENDPROC\n"},
    {"menu.sc", "x = \"caf\x82\" + Helper()\nHelper()\nPROC CLOSED Inner()\nENDPROC\n"},
    {"sub/deep.sc", "Start()\n"},
};

struct workspace {
    std::string root; // ending in "/"
    std::string uri;  // file:// URI of root, ending in "/"
    FILE* log = nullptr;
};

const workspace& the_workspace();

// The scratch folder goes with the process.
void remove_workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(the_workspace().root, ignored);
}

const workspace& the_workspace() {
    static const workspace made = [] {
        workspace w;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kobril-fuzz-lsp-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            fail("no scratch folder");
        w.root = pattern + "/";
        w.uri = "file://" + w.root;
        if (mkdir((w.root + "sub").c_str(), 0700) != 0)
            fail("no sub folder");
        for (const workspace_file& file : workspace_files) {
            FILE* out = std::fopen((w.root + file.name).c_str(), "wb");
            if (out == nullptr)
                fail("cannot write the workspace", file.name);
            std::fputs(file.text, out);
            std::fclose(out);
        }
        // What the server says of dropped messages is not looked at.
        w.log = std::fopen("/dev/null", "w");
        return w;
    }();
    static const bool removed_at_exit = std::atexit(remove_workspace) == 0;
    (void)removed_at_exit;
    return made;
}

void check_position(const json& position, const std::string& frame) {
    if (!position.is_object() || !position.contains("line") || !position.contains("character") ||
        !position["line"].is_number_integer() || !position["character"].is_number_integer() ||
        position["line"].get<std::int64_t>() < 0 || position["character"].get<std::int64_t>() < 0)
        fail("a position that is none", frame);
}

// Every "range" (and "selectionRange") within value holds two positions, start not after end.
void check_ranges(const json& value, const std::string& frame, int depth = 0) {
    if (depth > 32)
        fail("an answer nested too deeply", frame);
    if (value.is_object()) {
        for (const char* key : {"range", "selectionRange"}) {
            const auto range = value.find(key);
            // A capability says so with a flag: semanticTokensProvider's "range": true.
            if (range == value.end() || range->is_boolean())
                continue;
            if (!range->is_object() || !range->contains("start") || !range->contains("end"))
                fail("a range that is none", frame);
            check_position((*range)["start"], frame);
            check_position((*range)["end"], frame);
            const auto order = [](const json& p) {
                return std::make_pair(p["line"].get<std::int64_t>(),
                                      p["character"].get<std::int64_t>());
            };
            if (order((*range)["end"]) < order((*range)["start"]))
                fail("a range that ends before it starts", frame);
        }
    }
    if (value.is_structured()) {
        for (const json& inner : value)
            check_ranges(inner, frame, depth + 1);
    }
}

// The frames the server wrote since the last call, each checked; the answers among them.
std::vector<json> answers_written(language_server& server) {
    message_reader reader;
    add_bytes(reader, server.output);
    server.output.clear();
    std::vector<json> answers;
    std::string body;
    std::string error;
    for (;;) {
        const read_outcome outcome = next_message(reader, body, error);
        if (outcome == read_outcome::incomplete)
            break;
        if (outcome == read_outcome::bad_header)
            fail("the server wrote a bad header", error);
        if (!is_json_document(body))
            fail("the server wrote what is not one JSON document", body);
        const json message = json::parse(body);
        const json* version = member(message, "jsonrpc");
        if (version == nullptr || *version != "2.0")
            fail("the server wrote what is not JSON-RPC 2.0", body);
        check_ranges(message, body);
        if (member(message, "id") != nullptr) {
            const json* result = member(message, "result");
            const json* error_answer = member(message, "error");
            if ((result == nullptr) == (error_answer == nullptr))
                fail("an answer with neither or both of result and error", body);
            if (error_answer != nullptr) {
                const json* code = member(*error_answer, "code");
                if (code == nullptr || !code->is_number_integer() ||
                    !is_string_member(*error_answer, "message"))
                    fail("an error without a code and a message", body);
            }
            answers.push_back(message);
            continue;
        }
        const json* method = member(message, "method");
        const json* params = member(message, "params");
        // What the server may say of itself: that memory ran out during a build.
        if (method != nullptr &&
            (*method == "window/showMessage" || *method == "window/logMessage"))
            continue;
        const json* uri = params != nullptr ? member(*params, "uri") : nullptr;
        const json* diagnostics = params != nullptr ? member(*params, "diagnostics") : nullptr;
        if (method == nullptr || *method != "textDocument/publishDiagnostics" || uri == nullptr ||
            !uri->is_string() || !uri->get<std::string>().starts_with("file://") ||
            diagnostics == nullptr || !diagnostics->is_array())
            fail("the server sent a notification it has no reason to", body);
    }
    if (!bytes_waiting(reader).empty())
        fail("the server wrote half a frame");
    return answers;
}

// Serves one body; checks that it is answered as its kind asks.
void serve_and_check(language_server& server, std::string_view body) {
    const incoming_message sent = parse_message(body);
    serve_message(server, body);
    serve_waiting(server);
    const std::vector<json> answers = answers_written(server);
    const bool answered = sent.kind == message_kind::request || sent.kind == message_kind::invalid;
    if (answers.size() != (answered ? 1u : 0u))
        fail("a message answered other than once", body);
    if (answered && *member(answers[0], "id") != sent.id)
        fail("an answer with another id", body);
}

std::string with_root(std::string_view line, const std::string& uri) {
    std::string out;
    constexpr std::string_view mark = "$ROOT/";
    for (std::size_t at = 0; at < line.size();) {
        if (line.substr(at, mark.size()) == mark) {
            out += uri;
            at += mark.size();
        } else {
            out += line[at++];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const workspace& w = the_workspace();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    language_server server;
    server.log = w.log;
    server.default_root = w.root;
    server.settings.jobs = 1;
    serve_and_check(server,
                    json({{"jsonrpc", "2.0"},
                          {"id", 0},
                          {"method", "initialize"},
                          {"params", {{"rootUri", w.uri}, {"capabilities", json::object()}}}})
                        .dump());
    if (!server.initialized)
        fail("initialize over the workspace failed");
    serve_and_check(server, R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    for (std::size_t at = 0; at < input.size() && !server.exited;) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos)
            end = input.size();
        serve_and_check(server, with_root(input.substr(at, end - at), w.uri));
        at = end + 1;
    }
    if (server.exited)
        return 0;
    // Whatever came before, the server still answers.
    const std::string probe = R"({"jsonrpc":"2.0","id":"probe","method":"workspace/symbol",)"
                              R"("params":{"query":""}})";
    serve_message(server, probe);
    serve_waiting(server);
    const std::vector<json> answers = answers_written(server);
    const json* result = answers.size() == 1 ? member(answers[0], "result") : nullptr;
    if (answers.size() != 1 || *member(answers[0], "id") != "probe" ||
        (!server.shutting_down && (result == nullptr || !result->is_array())))
        fail("the final request is not answered");
    return 0;
}
