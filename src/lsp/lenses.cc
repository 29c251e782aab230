// What an editor lays over the text: code lens (who calls each procedure and the script),
// links on the literals that name script files, the parameters of the procedure being called
// and their names at each call.
#include "lsp/editing.h"
#include "lsp/occurrences.h"
#include "lsp/script_lexer.h"

#include "common/name_field.h"
#include "report/text_encoding.h"
#include "xref/entries.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

using nlohmann::json;

namespace {

// The LSP's kind of an inlay hint that names a parameter.
constexpr int HINT_PARAMETER = 2;

// A code lens as the server makes it: what it counts, and where it stands.
struct lens_site {
    entry_id entry;
    std::uint32_t offset; // the PROC's name, or 0 for the script
    std::size_t callers = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A procedure's parameters as its first PROC lists them: the words between the parentheses
// after its name, on the PROC's line. None when it lists none.
std::vector<std::string> parameters_of(const workspace_model& model, const proc_entry& proc) {
    std::vector<std::string> names;
    if (proc.definitions.empty())
        return names;
    const definition_site& site = proc.definitions.front();
    const script_file* file = file_of_script(model, model.xref.names.fold(site.script));
    if (file == nullptr)
        return names;
    const std::string_view text = *file->bytes;
    std::size_t at = token_end(text, site.offset);
    while (at < text.size() && is_blank(text[at]))
        ++at;
    if (at >= text.size() || text[at] != '(')
        return names;
    std::string name;
    for (++at; at < text.size() && text[at] != '\n'; ++at) {
        const char c = text[at];
        if (c == ')' || c == ',') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
            if (c == ')')
                break;
        } else if (!is_blank(c) && c != '\r') {
            name += c;
        }
    }
    return names;
}

// Whether offset lies inside a comment, literal or TEXT or QUERY body: there a parenthesis or
// a comma is only text. from: the first lexeme that may hold it, moved on as offsets grow.
bool in_text(const std::vector<lexeme>& lexemes, std::size_t& from, std::uint32_t offset) {
    while (from < lexemes.size() && lexemes[from].end <= offset)
        ++from;
    if (from == lexemes.size() || lexemes[from].start > offset)
        return false;
    const lexeme_kind kind = lexemes[from].kind;
    return kind == lexeme_kind::comment || kind == lexeme_kind::literal ||
           kind == lexeme_kind::text_body || kind == lexeme_kind::query_body;
}

// The procedure a call token names, when it is defined.
const proc_entry* called_procedure(const workspace_model& model, const script_file& file,
                                   std::uint32_t name_end) {
    const std::optional<script_token> token = token_at(model, file, name_end);
    if (!token || token->role != token_role::reference || token->end != name_end)
        return nullptr;
    const entity e = entity_of_token(model, *token);
    return is_entry(e, entry_type::procedure) ? model.xref.procs.lookup_fold(e->fold) : nullptr;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower_ascii(c);
    return out;
}

} // namespace

json code_lenses(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    const cross_reference& xref = model.xref;
    json lenses = json::array();
    const script_file* file = file_named(model, request.root, params);
    if (file == nullptr)
        return lenses;
    // The script's lens, then one at the first PROC of each procedure the script defines.
    std::vector<lens_site> sites;
    const entity script = script_entity(model, file->script);
    if (script)
        sites.push_back({*script, 0});
    const name_table& names = xref.names;
    // The procedures' sites by fold: the call sites of all are counted in one pass over the
    // references, as a script may define hundreds.
    std::vector<std::int32_t> slot(names.size(), -1);
    for (const script_token& mark : file->marks) {
        if (mark.role != token_role::definition || mark.index >= slot.size() ||
            slot[mark.index] >= 0)
            continue;
        slot[mark.index] = static_cast<std::int32_t>(sites.size());
        sites.push_back({entry_id{entry_type::procedure, mark.index}, mark.start});
    }
    for (const reference& ref : xref.references) {
        const std::uint32_t fold = names.fold(ref.target);
        const std::int32_t at = slot[fold];
        if (at < 0 && !(script && fold == script->fold))
            continue;
        const entry_id target = target_of(xref, ref);
        if (target.fold != fold)
            continue;
        if (target.type == entry_type::procedure && at >= 0)
            ++sites[static_cast<std::size_t>(at)].callers;
        else if (script && target.type == entry_type::script)
            ++sites.front().callers;
    }
    const std::string uri = uri_of_file(request, *file);
    for (const lens_site& site : sites) {
        const bool procedure = site.entry.type == entry_type::procedure;
        std::string title = "called by " + std::to_string(site.callers);
        if (is_dead(model, site.entry))
            title = site.callers == 0 ? "dead" : "dead, " + title;
        const text_position at = position_at(*file->lines, site.offset);
        const std::uint32_t end = procedure ? token_end(*file->bytes, site.offset) : 0;
        json lens = json::object();
        lens["range"] = range_json(*file->lines, site.offset, end);
        lens["command"] = {{"title", title},
                           {"command", SHOW_CALLERS},
                           {"arguments", json::array({uri, position_json(at),
                                                      procedure ? "procedure" : "script"})}};
        lenses.push_back(std::move(lens));
    }
    return lenses;
}

json execute_command(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    if (params.at("command") != SHOW_CALLERS)
        throw invalid_params{"no command " + params.at("command").get<std::string>()};
    const json& arguments = params.contains("arguments") ? params.at("arguments") : json();
    text_position position;
    if (!arguments.is_array() || arguments.size() != 3 || !arguments[0].is_string() ||
        !read_position(arguments[1], position) || !arguments[2].is_string())
        throw invalid_params{"kobril.showCallers takes a document's URI, a position and "
                             "\"procedure\" or \"script\""};
    json locations = json::array();
    const auto path = path_of_uri(request.root, arguments[0].get<std::string>());
    const script_file* file = path ? file_of_path(model, *path) : nullptr;
    if (file == nullptr)
        return locations;
    entity e = script_entity(model, file->script);
    if (arguments[2] == "procedure") {
        const std::optional<script_token> token =
            token_at(model, *file, offset_at(*file->lines, position));
        e = token ? entity_of_token(model, *token) : std::nullopt;
        if (!is_entry(e, entry_type::procedure))
            return locations;
    }
    if (!e)
        return locations;
    for (const query_place& call : callers_of(model.xref, *e)) {
        const script_file* in = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (place_span(model, call.at, in, start, end))
            locations.push_back(location_json(request, *in, start, end));
    }
    // A client that can show a document is taken to the first caller; the answer lists them
    // all, for a client that shows a list.
    const bool shows = client_says(request.client, {"window", "showDocument", "support"});
    if (shows && !locations.empty() && request.notifications != nullptr &&
        request.tokens != nullptr) {
        request.notifications->push_back(
            {{"jsonrpc", "2.0"},
             {"id", "kobril-show-" + std::to_string(++request.tokens->next_id)},
             {"method", "window/showDocument"},
             {"params",
              {{"uri", locations[0]["uri"]},
               {"takeFocus", true},
               {"selection", locations[0]["range"]}}}});
    }
    return locations;
}

json document_links(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    json links = json::array();
    const script_file* file = file_named(model, request.root, params);
    if (file == nullptr)
        return links;
    for (const occurrence& o : occurrences_in(model, *file)) {
        if (o.kind != occurrence_kind::literal || o.entry.type != entry_type::script)
            continue;
        // A script that was reached but has no file read makes no link.
        const script_file* target = file_of_script(model, o.entry.fold);
        if (target == nullptr)
            continue;
        links.push_back({{"range", range_json(*file->lines, o.start, o.end)},
                         {"target", uri_of_file(request, *target)},
                         {"tooltip", shown(target->path)}});
    }
    return links;
}

json signature_help(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    std::uint32_t cursor = 0;
    const script_file* file = file_at(model, request.root, params, cursor);
    if (file == nullptr)
        return nullptr;
    const std::string_view text = *file->bytes;
    const text_lines& lines = *file->lines;
    const std::vector<lexeme> lexemes = lexemes_of(text, model.xref.naming == proc_naming::full);
    // The parentheses open before the cursor on its line, innermost last, with the commas
    // met in each.
    struct open_paren {
        std::uint32_t at;
        int commas;
    };
    std::vector<open_paren> open;
    const std::uint32_t line_start =
        lines.starts[static_cast<std::size_t>(position_at(lines, cursor).line)];
    std::size_t from = 0;
    for (std::uint32_t i = line_start; i < cursor && i < text.size(); ++i) {
        if (in_text(lexemes, from, i))
            continue;
        if (text[i] == '(')
            open.push_back({i, 0});
        else if (text[i] == ')' && !open.empty())
            open.pop_back();
        else if (text[i] == ',' && !open.empty())
            ++open.back().commas;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const proc_entry* proc = called_procedure(model, *file, it->at);
        if (proc == nullptr)
            continue;
        const std::vector<std::string> names = parameters_of(model, *proc);
        // Made of DOS bytes, each one UTF-16 unit: the offsets of the parameters are the
        // editor's.
        std::string label =
            written_name(model, {entry_type::procedure, find_fold(model.xref.names, proc->name)});
        label += '(';
        json parameters = json::array();
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k != 0)
                label += ", ";
            const std::size_t start = label.size();
            label += names[k];
            parameters.push_back({{"label", json::array({start, label.size()})}});
        }
        label += ')';
        json signature = {{"label", shown(label)}, {"parameters", parameters}};
        const int active =
            std::min<int>(it->commas, std::max<int>(0, static_cast<int>(names.size()) - 1));
        signature["activeParameter"] = active;
        return {{"signatures", json::array({signature})},
                {"activeSignature", 0},
                {"activeParameter", active}};
    }
    return nullptr;
}

json inlay_hints(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    json hints = json::array();
    if (!request.inlay_hints)
        return hints;
    const script_file* file = file_named(model, request.root, params);
    if (file == nullptr)
        return hints;
    text_position from;
    text_position to;
    const json& range = params.at("range");
    if (!read_position(range.at("start"), from) || !read_position(range.at("end"), to))
        throw invalid_params{"parameter 'range' is not a range"};
    const text_lines& lines = *file->lines;
    const std::uint32_t start = offset_at(lines, from);
    const std::uint32_t end = offset_at(lines, to);
    const std::string_view text = *file->bytes;
    const cross_reference& xref = model.xref;
    const std::vector<lexeme> lexemes = lexemes_of(text, xref.naming == proc_naming::full);
    std::unordered_map<const proc_entry*, std::vector<std::string>> known;
    for (std::size_t i = file->first_reference; i < file->end_reference; ++i) {
        const reference& ref = xref.references[i];
        if (ref.kind != reference_kind::proc_call || !ref.resolved ||
            xref.names.fold(ref.from.script) != file->script || ref.from.offset < start ||
            ref.from.offset >= end)
            continue;
        const proc_entry* proc = xref.procs.lookup_fold(xref.names.fold(ref.target));
        if (proc == nullptr)
            continue;
        const auto [kept, fresh] = known.try_emplace(proc);
        if (fresh)
            kept->second = parameters_of(model, *proc);
        const std::vector<std::string>& names = kept->second;
        if (names.empty())
            continue;
        std::uint32_t at = token_end(text, ref.from.offset);
        if (at >= text.size() || text[at] != '(')
            continue;
        // Each argument's first character, at the call's own depth, up to its parenthesis.
        std::size_t argument = 0;
        int depth = 0;
        bool started = false;
        std::uint32_t argument_start = 0;
        // The lexeme that may hold the parenthesis: references need not come in order.
        std::size_t lexeme_at = static_cast<std::size_t>(
            std::lower_bound(lexemes.begin(), lexemes.end(), at,
                             [](const lexeme& l, std::uint32_t o) { return l.end <= o; }) -
            lexemes.begin());
        const auto hint = [&](std::uint32_t stop) {
            if (!started || argument >= names.size())
                return;
            std::uint32_t last = stop;
            while (last > argument_start && (is_blank(text[last - 1]) || text[last - 1] == '\r'))
                --last;
            const std::string_view written = text.substr(argument_start, last - argument_start);
            const std::string& name = names[argument];
            // A plain word that is the parameter's name says it already.
            if (lowered(written) == lowered(name))
                return;
            json h = json::object();
            h["position"] = position_json(position_at(lines, argument_start));
            h["label"] = shown(name) + ":";
            h["kind"] = HINT_PARAMETER;
            h["paddingRight"] = true;
            hints.push_back(std::move(h));
        };
        for (++at; at < text.size() && text[at] != '\n'; ++at) {
            const bool quoted = in_text(lexemes, lexeme_at, at);
            const char c = text[at];
            if (!quoted && depth == 0 && (c == ',' || c == ')')) {
                hint(at);
                ++argument;
                started = false;
                if (c == ')')
                    break;
                continue;
            }
            if (!quoted && c == '(')
                ++depth;
            else if (!quoted && c == ')')
                --depth;
            if (!started && !is_blank(c)) {
                started = true;
                argument_start = at;
            }
        }
    }
    return hints;
}
