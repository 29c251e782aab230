// The places that link the entries of a model.
#include "xref/query.h"

#include "common/name_field.h"

#include <algorithm>
#include <utility>

// The fold makes the match ignore case, and the type keeps apart entries that share a fold but are
// of different sorts.
static bool same_entry(const entry_id& a, const entry_id& b) {
    return a.type == b.type && a.fold == b.fold;
}

static query_place place_of(const reference& ref) { return {ref.from, ref.target, ref.kind}; }

// The whole name must match, so a longer or shorter one gives none, as does any ordinary script or
// procedure name.
entry_type pseudo_entry(std::string_view name) {
    if (name_compare(name, USER) == 0)
        return entry_type::user;
    if (name_compare(name, COMMAND_LINE) == 0)
        return entry_type::command_line;
    return entry_type::none;
}

// Candidates come from up to two passes and all go through add, so the order of the passes decides
// the order of the result. Any type but user is taken as the command line.
std::vector<entry_id> scripts_started_by(const cross_reference& xref, entry_type pseudo) {
    std::vector<entry_id> scripts;
    const name_table& names = xref.names;
    // Takes a fold only if a script entry has it and it is not yet listed. The passes below may
    // therefore offer the same script twice, and it keeps its earlier position.
    const auto add = [&](std::uint32_t fold) {
        if (fold == NO_FOLD || xref.scripts.lookup_fold(fold) == nullptr)
            return;
        if (std::none_of(scripts.begin(), scripts.end(),
                         [&](const entry_id& e) { return e.fold == fold; }))
            scripts.push_back({entry_type::script, fold});
    };
    // The model is const, so the caller's name is looked up and not kept. If no text of that fold
    // was kept, nothing can have been recorded under it and the list is empty.
    const std::uint32_t caller = find_fold(names, pseudo == entry_type::user ? USER : COMMAND_LINE);
    if (caller == NO_FOLD)
        return scripts;
    // Added before the sweep over all scripts, which would otherwise put the first script at its
    // place in that order.
    if (pseudo == entry_type::user) {
        add(find_fold(names, xref.first_script));
    } else {
        // The file's order, where the lines were kept; the report's otherwise.
        for (const reference& ref : xref.references) {
            if (ref.kind == reference_kind::additional_file && ref.resolved &&
                names.fold(ref.from.script) == caller)
                add(names.fold(ref.target));
        }
    }
    // ordered and ordered_ids run in parallel: the same index gives a script's entry and its name.
    // Scripts already added above are dropped by add.
    for (std::size_t i = 0; i < xref.scripts.ordered.size(); ++i) {
        if (name_set_holds(names, xref.scripts.ordered[i]->called_by, caller))
            add(names.fold(xref.scripts.ordered_ids[i]));
    }
    return scripts;
}

// Merges the two lists with the earlier position winning. If *USER* starts main, a and z, and the
// file lists z and b, the result is main, z, b, a. With no *USER* script, the file's scripts lead.
std::vector<entry_id> entry_points(const cross_reference& xref) {
    std::vector<entry_id> points = scripts_started_by(xref, entry_type::user);
    const std::vector<entry_id> listed = scripts_started_by(xref, entry_type::command_line);
    // The first script, then the file's, then the rest of *USER*'s.
    std::vector<entry_id> ordered(points.begin(), points.begin() + (points.empty() ? 0 : 1));
    // as_const gives both pointers the same type, without which the braced list would not compile.
    for (const std::vector<entry_id>* from : {&listed, &std::as_const(points)}) {
        for (const entry_id& e : *from) {
            // Comparing folds is enough here, as both lists hold only scripts.
            if (std::none_of(ordered.begin(), ordered.end(),
                             [&](const entry_id& o) { return o.fold == e.fold; }))
                ordered.push_back(e);
        }
    }
    return ordered;
}

static std::vector<query_place> script_starts(const cross_reference& xref, entry_type pseudo) {
    std::vector<query_place> places;
    for (const entry_id& script : scripts_started_by(xref, pseudo))
        places.push_back({{script.fold, NO_NAME, 1, 0}, script.fold, reference_kind::script_file});
    return places;
}

std::vector<query_place> callers_of(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places;
    // Only a reference to the entry's fold can name it: the entry it names is looked up for
    // those alone.
    for (const reference& ref : xref.references) {
        // The fold is compared first because it is cheap and rules out most references. target_of
        // then settles which entry is meant, so an equal fold of another type is left out.
        if (xref.names.fold(ref.target) == entry.fold && same_entry(target_of(xref, ref), entry))
            places.push_back(place_of(ref));
    }
    return places;
}

std::vector<query_place> references_to(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places = callers_of(xref, entry);
    // Only procedures, defined or not, can be mentioned, so for other types the callers are the
    // whole answer.
    if (entry.type != entry_type::procedure && entry.type != entry_type::unresolved_procedure)
        return places;
    // Mentions are matched by fold alone and follow all the calls. The two lists are not merged by
    // position.
    for (const reference& mention : xref.mentions) {
        if (xref.names.fold(mention.target) == entry.fold)
            places.push_back(place_of(mention));
    }
    return places;
}

// Scans all the references once and keeps those whose caller matches, which leaves them in the
// order they were recorded. Unresolved entries match no case below, so their list stays empty.
std::vector<query_place> callees_of(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places;
    const name_table& names = xref.names;
    if (entry.type == entry_type::user)
        return script_starts(xref, entry.type);
    // Looked up once, ahead of the loop. For other types the value is not used.
    const std::uint32_t command_line =
        entry.type == entry_type::command_line ? find_fold(names, COMMAND_LINE) : NO_FOLD;
    for (const reference& ref : xref.references) {
        bool made = false;
        if (entry.type == entry_type::command_line)
            made = names.fold(ref.from.script) == command_line;
        // A script is matched by the place's script alone, so references inside its procedures
        // count too. A procedure is matched by name in whatever script it stands. NO_NAME marks a
        // place outside any procedure and must be ruled out before fold is asked for it.
        if (entry.type == entry_type::script)
            made = names.fold(ref.from.script) == entry.fold;
        else if (entry.type == entry_type::procedure)
            made = ref.from.proc != NO_NAME && names.fold(ref.from.proc) == entry.fold;
        if (made)
            places.push_back(place_of(ref));
    }
    return places;
}

std::vector<query_place> definitions_of(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places;
    if (entry.type == entry_type::user || entry.type == entry_type::command_line)
        return script_starts(xref, entry.type);
    if (entry.type == entry_type::script) {
        places.push_back({{entry.fold, NO_NAME, 1, 0}, entry.fold, reference_kind::script_file});
    } else if (entry.type == entry_type::procedure) {
        // A fold without a procedure entry gives an empty list. Otherwise there is one place for
        // each definition, in the order the entry holds them, with the procedure itself as the
        // place's procedure.
        if (const proc_entry* proc = xref.procs.lookup_fold(entry.fold)) {
            for (const definition_site& site : proc->definitions)
                places.push_back({{site.script, entry.fold, site.line, site.offset},
                                  entry.fold,
                                  reference_kind::definition});
        }
    }
    return places;
}
