// Quick fixes for names that find nothing: the script's file made, the procedure defined.
#include "common/dos_files.h"
#include "common/name_field.h"
#include "lsp/documents.h"
#include "lsp/editing.h"
#include "lsp/occurrences.h"
#include "report/text_encoding.h"

#include <set>

using nlohmann::json;

namespace {

// The file a literal would find, relative to the root; empty when it cannot be made here (a
// drive, an absolute path).
std::string file_for_literal(std::string_view literal) {
    if (literal.empty() || (literal.size() >= 2 && literal[1] == ':') || literal.front() == '\\' ||
        literal.front() == '/')
        return {};
    std::string path(literal);
    for (char& c : path)
        c = c == '\\' ? '/' : c;
    const std::size_t name = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    if (path.find('.', name) == std::string::npos)
        path += ".sc";
    return path;
}

// Offered only to a client that can make files: no plain edit makes one.
json create_script_action(const request_context& request, const std::string& path) {
    const std::string uri = uri_of_path(request.root, path);
    // No options: the file is offered only while it does not exist, and a client may take
    // ignoreIfExists for leaving it unmade (Neovim 0.7 does).
    const json edit = {{"documentChanges", json::array({{{"kind", "create"}, {"uri", uri}}})}};
    return {{"title", "Create the script file " + cp437_to_utf8(path)},
            {"kind", "quickfix"},
            {"isPreferred", true},
            {"edit", edit}};
}

json define_procedure_action(const request_context& request, const client_support& client,
                             const script_file& file, std::string_view word) {
    const std::string_view text = *file.bytes;
    // The script's own line ends; the editor's, when it holds the script without them.
    const bool dropped =
        request.returns_dropped != nullptr && request.returns_dropped->count(file.path) != 0;
    const std::string_view line_end =
        !dropped && text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string insert;
    if (!text.empty() && text.back() != '\n')
        insert += line_end;
    const std::string name = cp437_to_utf8(word);
    insert += "PROC " + name + "()" + std::string(line_end) + "ENDPROC" + std::string(line_end);
    const std::uint32_t end = file.lines->size;
    json edits = json::array({{{"range", range_json(*file.lines, end, end)}, {"newText", insert}}});
    const std::string uri = uri_of_path(request.root, file.path);
    json edit;
    if (client.document_changes)
        edit = {{"documentChanges",
                 json::array({{{"textDocument",
                                {{"uri", uri}, {"version", version_of(request, file.path)}}},
                               {"edits", edits}}})}};
    else
        edit = {{"changes", {{uri, edits}}}};
    return {{"title", "Define PROC " + name + "() at the end of " + cp437_to_utf8(file.path)},
            {"kind", "quickfix"},
            {"isPreferred", true},
            {"edit", edit}};
}

// Whether the client asks for actions of kind: every kind when it names none, else a kind it
// names or one under it ("quickfix" is under "quickfix" and under "").
bool kind_asked(const json& params, std::string_view kind) {
    const auto context = params.find("context");
    if (context == params.end() || !context->is_object())
        return true;
    const auto only = context->find("only");
    if (only == context->end() || !only->is_array())
        return true;
    for (const json& asked : *only) {
        if (!asked.is_string())
            continue;
        const std::string& k = asked.get_ref<const std::string&>();
        if (k.empty() || kind == k || (kind.starts_with(k) && kind[k.size()] == '.'))
            return true;
    }
    return false;
}

// The client's diagnostics that an action on [start, end) of file mends: those whose range
// holds it.
json mended(const json& params, const script_file& file, std::uint32_t start, std::uint32_t end) {
    json found = json::array();
    const auto context = params.find("context");
    if (context == params.end() || !context->is_object())
        return found;
    const auto given = context->find("diagnostics");
    if (given == context->end() || !given->is_array())
        return found;
    for (const json& d : *given) {
        text_position from;
        text_position to;
        if (!d.is_object() || !d.contains("range") || !d["range"].is_object() ||
            !read_position(d["range"].value("start", json()), from) ||
            !read_position(d["range"].value("end", json()), to))
            continue;
        if (offset_at(*file.lines, from) <= start && offset_at(*file.lines, to) >= end)
            found.push_back(d);
    }
    return found;
}

} // namespace

json code_actions(const request_context& request, const json& params) {
    const client_support client = read_client_support(request.client);
    json actions = json::array();
    const script_file* file = file_named(request.model, request.root, params);
    if (file == nullptr)
        return actions;
    text_position from;
    text_position to;
    const json& range = params.at("range");
    if (!read_position(range.at("start"), from) || !read_position(range.at("end"), to))
        throw json::type_error::create(302, "range is not a range", nullptr);
    // The whole lines of the range: a cursor anywhere on a line offers its fixes.
    const std::uint32_t start = offset_at(*file->lines, {from.line, 0});
    const std::uint32_t end = offset_at(*file->lines, {to.line + 1, 0});
    if (!kind_asked(params, "quickfix"))
        return actions;
    std::set<std::string> offered;
    for (const occurrence& o : occurrences_in(request.model, *file)) {
        if (o.end < start || o.start >= end)
            continue;
        const std::string_view written =
            std::string_view(*file->bytes).substr(o.start, o.end - o.start);
        if (o.entry.type == entry_type::unresolved_script && o.kind == occurrence_kind::literal) {
            const std::string path = file_for_literal(written);
            if (client.create_file && !path.empty() && offered.insert("script " + path).second) {
                actions.push_back(create_script_action(request, path));
                actions.back()["diagnostics"] = mended(params, *file, o.start, o.end);
            }
        } else if (o.entry.type == entry_type::unresolved_procedure &&
                   o.kind == occurrence_kind::call) {
            std::string key(written);
            for (char& c : key)
                c = lower_ascii(c);
            if (offered.insert("proc " + key).second) {
                actions.push_back(define_procedure_action(request, client, *file, written));
                actions.back()["diagnostics"] = mended(params, *file, o.start, o.end);
            }
        }
    }
    return actions;
}
