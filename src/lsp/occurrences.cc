// Finding where entries are written, from the model's references, definitions and mentions.
#include "lsp/occurrences.h"

#include "common/dos_files.h"
#include "lsp/documents.h"

#include <algorithm>

using nlohmann::json;

// Appends one occurrence, or none, so a caller must check that something arrived. The span runs
// from the reference's offset to the end of its token, and every kind but a procedure call counts
// as a literal.
static void add_reference(const workspace_model& model, const script_file& file,
                          const reference& ref, std::vector<occurrence>& out) {
    if (ref.kind == reference_kind::additional_file)
        return;
    const entry_id e = entry_of_reference(model, ref);
    const std::uint32_t start = ref.from.offset;
    out.push_back(
        {&file, start, token_end(*file.bytes, start),
         ref.kind == reference_kind::proc_call ? occurrence_kind::call : occurrence_kind::literal,
         e});
}

// A mention carries a name but no type, so the tables decide it: a defined procedure comes before
// an unresolved one. A name in neither gives nothing, and occurrences_in then drops the mention.
static std::optional<entry_id> mention_entry(const workspace_model& model, const reference& m) {
    const std::uint32_t fold = model.xref.names.fold(m.target);
    if (model.xref.procs.lookup_fold(fold) != nullptr)
        return entry_id{entry_type::procedure, fold};
    if (model.xref.unresolved_procs.lookup_fold(fold) != nullptr)
        return entry_id{entry_type::unresolved_procedure, fold};
    return std::nullopt;
}

// Collects definitions, then references, then mentions, matching names by their fold, and sorts
// the whole at the end. An unresolved entry skips the first step, having no definitions.
std::vector<occurrence> occurrences_of(const workspace_model& model, const entry_id& entry) {
    const cross_reference& xref = model.xref;
    const name_table& names = xref.names;
    std::vector<occurrence> out;
    const bool procedure =
        entry.type == entry_type::procedure || entry.type == entry_type::unresolved_procedure;
    if (entry.type == entry_type::procedure) {
        if (const proc_entry* proc = xref.procs.lookup_fold(entry.fold)) {
            for (const definition_site& site : proc->definitions) {
                if (const script_file* file = file_of_script(model, site.script))
                    out.push_back({file, site.offset, token_end(*file->bytes, site.offset),
                                   occurrence_kind::definition, entry});
            }
        }
    }
    // References come script by script: the file of the last one is asked for first.
    std::uint32_t last_script = NO_NAME;
    const script_file* file = nullptr;
    for (const reference& ref : xref.references) {
        // The fold alone is not enough: a procedure and a script may share one. Procedure calls
        // count only for procedure entries, all other references only for scripts.
        if (names.fold(ref.target) != entry.fold ||
            (ref.kind == reference_kind::proc_call) != procedure)
            continue;
        if (ref.from.script != last_script) {
            last_script = ref.from.script;
            file = file_of_script(model, ref.from.script);
        }
        // A null file is remembered like any other, so all the references of that script are
        // passed over.
        if (file == nullptr)
            continue;
        std::vector<occurrence> one;
        add_reference(model, *file, ref, one);
        // The type check keeps a defined entry apart from an unresolved one with the same fold.
        if (!one.empty() && one.front().entry.type == entry.type)
            out.push_back(one.front());
    }
    if (procedure) {
        for (const reference& m : xref.mentions) {
            if (names.fold(m.target) != entry.fold)
                continue;
            if (const script_file* in = file_of_script(model, m.from.script))
                out.push_back({in, m.from.offset, token_end(*in->bytes, m.from.offset),
                               occurrence_kind::mention, entry});
        }
    }
    // Files compare by address, so the model's order holds as long as its script_files lie in one
    // array in that order. At equal offsets the stable sort leaves definitions before references
    // and references before mentions.
    std::stable_sort(out.begin(), out.end(), [](const occurrence& a, const occurrence& b) {
        return a.file != b.file ? a.file < b.file : a.start < b.start;
    });
    return out;
}

// References are limited to the file's own index range; definitions and mentions have no such
// range here, so both tables are walked in full for each call.
std::vector<occurrence> occurrences_in(const workspace_model& model, const script_file& file) {
    const cross_reference& xref = model.xref;
    const name_table& names = xref.names;
    std::vector<occurrence> out;
    for (std::size_t i = file.first_reference; i < file.end_reference; ++i) {
        const reference& ref = xref.references[i];
        // file.script is already a fold, so only the reference's side is folded before comparing.
        if (names.fold(ref.from.script) == file.script)
            add_reference(model, file, ref, out);
    }
    for (const auto& [key, proc] : xref.procs) {
        for (const definition_site& site : proc.definitions) {
            if (names.fold(site.script) == file.script)
                out.push_back({&file, site.offset, token_end(*file.bytes, site.offset),
                               occurrence_kind::definition,
                               entry_id{entry_type::procedure, find_fold(names, proc.name)}});
        }
    }
    for (const reference& m : xref.mentions) {
        if (names.fold(m.from.script) != file.script)
            continue;
        if (const std::optional<entry_id> e = mention_entry(model, m))
            out.push_back({&file, m.from.offset, token_end(*file.bytes, m.from.offset),
                           occurrence_kind::mention, *e});
    }
    std::sort(out.begin(), out.end(),
              [](const occurrence& a, const occurrence& b) { return a.start < b.start; });
    return out;
}

// Both offsets are read and then overwritten. With start 10 and the body LIB\ORDERS.SC, the name
// begins at 4 and the dot is at 10, giving start 14 and end 20.
void name_part(std::string_view text, std::uint32_t& start, std::uint32_t& end) {
    const std::string_view body = text.substr(start, end - start);
    const std::size_t name = dos_name_start(body);
    std::size_t dot = body.rfind('.');
    // A dot before the name belongs to a folder: in V1.2\ORDERS the dot at 2 precedes the name at
    // 5, so the name runs to the end of the body.
    if (dot == std::string_view::npos || dot < name)
        dot = body.size();
    // The end is set first because it is counted from the old start, which the next line moves.
    end = start + static_cast<std::uint32_t>(dot);
    start += static_cast<std::uint32_t>(name);
}

const script_file* file_named(const workspace_model& model, const std::string& root,
                              const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto path = path_of_uri(root, uri);
    return path ? file_of_path(model, *path) : nullptr;
}

const script_file* file_at(const workspace_model& model, const std::string& root,
                           const json& params, std::uint32_t& offset) {
    text_position position;
    // Thrown as the JSON library's own type error, so a malformed position reaches the caller as a
    // wrongly typed field would, even when the file is unknown.
    if (!read_position(params.at("position"), position))
        throw json::type_error::create(302, "position is not a position", nullptr);
    const script_file* file = file_named(model, root, params);
    // The offset is left untouched when no file is found, so callers must test the result before
    // using it.
    if (file != nullptr)
        offset = offset_at(*file->lines, position);
    return file;
}

std::string written_name(const workspace_model& model, const entry_id& entry) {
    if (entry.type == entry_type::procedure) {
        const proc_entry* proc = model.xref.procs.lookup_fold(entry.fold);
        if (proc != nullptr && !proc->definitions.empty() &&
            !proc->definitions.front().written.empty())
            return std::string(proc->definitions.front().written);
    }
    // Scripts and unresolved procedures end here too, as does a procedure whose first definition
    // has an empty spelling; later definitions are not tried.
    return std::string(entry_name(model.xref, entry));
}
