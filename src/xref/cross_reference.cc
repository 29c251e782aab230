// Recording into the cross-reference while scripts are read.
#include "xref/cross_reference.h"

#include "common/name_field.h"

#include <cstring>

// Builds the cross-reference model piece by piece while scripts are read. Names travel as numbers
// from the model's name table: functions given text keep it first, and most then pass its number
// to a record_kept_ variant, which fills the entries' name sets and appends a reference. Entries
// are found by fold, so spellings that differ only in case share one. A caller's calls list is
// filled only if its entry exists, so scripts and procedures must be entered before what is read
// inside them is recorded.
std::string_view reference_kind_name(reference_kind kind) {
    switch (kind) {
    case reference_kind::play:
        return "play";
    case reference_kind::readlib:
        return "readlib";
    case reference_kind::autolib:
        return "autolib";
    case reference_kind::additional_file:
        return "additional";
    case reference_kind::proc_call:
        return "call";
    case reference_kind::mention:
        return "mention";
    case reference_kind::definition:
        return "definition";
    case reference_kind::script_file:
        return "script";
    case reference_kind::unused_file:
        return "unused";
    }
    return "";
}

std::string_view statement_name(statement_kind statement) { return reference_kind_name(statement); }

// The entry keeps the name as typed: MAIN stays MAIN, and a later play of main finds it by fold.
void add_first_script(cross_reference& xref, const std::string& name) {
    xref.first_script = name;
    name_set_insert(xref.names, xref.scripts.entry_of(xref.names, name).called_by, USER);
}

// Null when no script entry has that fold, so callers test the result.
static script_entry* script_of(cross_reference& xref, std::uint32_t id) {
    return xref.scripts.lookup_fold(xref.names.fold(id));
}

void proc_key(std::string_view word, proc_naming naming, std::string& key) {
    // The cut comes before "()" is added, so the suffix survives: in the report's naming a word of
    // 30 characters gives a key of 25. Shorter words are taken whole.
    key.assign(word.substr(0, proc_name_length(naming)));
    capitalize_name(key);
    key += "()";
}

std::string proc_key(std::string_view word, proc_naming naming) {
    std::string key;
    proc_key(word, naming, key);
    return key;
}

static proc_entry* proc_of(cross_reference& xref, std::uint32_t id) {
    // NO_NAME is no kept number, so it must not reach fold.
    return id == NO_NAME ? nullptr : xref.procs.lookup_fold(xref.names.fold(id));
}

void record_script_call(cross_reference& xref, const place& at, std::string& name,
                        reference_kind kind) {
    lowercase_name(name);
    // The number stands for the exact spelling, so the case has to be settled before the name is
    // kept.
    record_kept_script_call(xref, at, keep_name(xref.names, name), kind);
}

void record_kept_script_call(cross_reference& xref, const place& at, std::uint32_t called_id,
                             reference_kind kind) {
    name_table& names = xref.names;
    // Made here if the script is new; nothing below adds another script while the reference is
    // held.
    script_entry& called = xref.scripts.entry_of_kept(names, called_id);
    name_set_insert_kept(names, called.called_by, at.script);
    // The procedure becomes a caller even if it has no entry; only its own calls list needs one.
    if (at.proc != NO_NAME) {
        name_set_insert_kept(names, called.called_by, at.proc);
        if (proc_entry* proc = proc_of(xref, at.proc))
            name_set_insert_kept(names, proc->calls, called_id);
    }
    // "*Command line*" has no entry: the additional scripts file adds no calls.
    if (script_entry* caller = script_of(xref, at.script))
        name_set_insert_kept(names, caller->calls, called_id);
    add_reference(xref, {called_id, at, kind, true});
}

void record_unresolved_reference(cross_reference& xref, const place& at, std::string_view text,
                                 reference_kind kind) {
    record_kept_unresolved_reference(xref, at, keep_name(xref.names, text), kind);
}

void record_kept_unresolved_reference(cross_reference& xref, const place& at, std::uint32_t id,
                                      reference_kind kind) {
    // Only the entry's callers are filled. The callers' calls lists stay as they are, so a missing
    // script does not show up there.
    unresolved_entry& entry = xref.unresolved_scripts.entry_of_kept(xref.names, id);
    name_set_insert_kept(xref.names, entry.called_by, at.script);
    if (at.proc != NO_NAME)
        name_set_insert_kept(xref.names, entry.called_by, at.proc);
    add_reference(xref, {id, at, kind, false});
}

void register_procedure(cross_reference& xref, const place& at, std::uint32_t name,
                        std::string_view line_text, std::string_view written) {
    // A later definition changes nothing but its list of sites: the first script stays.
    proc_entry* proc = proc_of(xref, name);
    if (proc == nullptr) {
        proc = &xref.procs.entry_of_kept(xref.names, name);
        proc->found_in = xref.names.text(at.script);
    }
    // Without kept line texts the views may point into the reader's own buffer, so empty ones are
    // stored in their place.
    if (xref.keep_line_texts)
        proc->definitions.push_back({at.script, at.line, at.offset, line_text, written});
    else
        proc->definitions.push_back({at.script, at.line, at.offset, {}, {}});
}

// The flag affects this list alone; the name sets are filled either way.
void add_reference(cross_reference& xref, const reference& ref) {
    if (xref.keep_references)
        xref.references.push_back(ref);
}

std::string_view keep_line_text(cross_reference& xref, std::string_view text) {
    if (text.empty())
        return {};
    if (!xref.keep_line_texts)
        return text;
    // Alignment 1 packs the texts closely. The bytes have no terminating zero and live as long as
    // the model's buffer.
    auto* copy = static_cast<char*>(xref.line_texts->allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

void record_proc_call(cross_reference& xref, const place& at, std::string& name) {
    capitalize_name(name);
    record_kept_proc_call(xref, at, keep_name(xref.names, name));
}

// The callee's called_by is left alone and resolved starts as false, because the definition may
// lie in a script read later.
void record_kept_proc_call(cross_reference& xref, const place& at, std::uint32_t id) {
    if (script_entry* caller = script_of(xref, at.script))
        name_set_insert_kept(xref.names, caller->calls, id);
    if (proc_entry* proc = proc_of(xref, at.proc))
        name_set_insert_kept(xref.names, proc->calls, id);
    add_reference(xref, {id, at, reference_kind::proc_call, false});
}

void record_mention(cross_reference& xref, const place& at, std::uint32_t name) {
    // Added directly, so keep_references does not affect mentions.
    xref.mentions.push_back({name, at, reference_kind::mention, false});
}

// Adds a caller only, no reference. The first spelling names the entry: Lib, then LIB, leaves one
// entry called Lib.
void record_unresolved_script(cross_reference& xref, std::string_view text, std::uint32_t caller) {
    name_set_insert_kept(xref.names, xref.unresolved_scripts.entry_of(xref.names, text).called_by,
                         caller);
}

void record_unresolved_proc(cross_reference& xref, std::uint32_t name, std::uint32_t caller) {
    name_set_insert_kept(xref.names,
                         xref.unresolved_procs.entry_of_kept(xref.names, name).called_by, caller);
}

void record_problem(cross_reference& xref, const place& at, statement_kind statement) {
    xref.problems.push_back({at, statement});
}

// Null when there is no such entry. Case is ignored, but the whole name must match.
script_entry* find_script(cross_reference& xref, std::string_view name) {
    return xref.scripts.lookup(xref.names, name);
}

proc_entry* find_proc(cross_reference& xref, std::string_view name) {
    return xref.procs.lookup(xref.names, name);
}

const script_entry* find_script(const cross_reference& xref, std::string_view name) {
    return xref.scripts.lookup(xref.names, name);
}

const proc_entry* find_proc(const cross_reference& xref, std::string_view name) {
    return xref.procs.lookup(xref.names, name);
}
