// Finding entries by name and the places that link them.
#include "xref/query.h"

#include <algorithm>
#include <utility>

std::string_view entry_type_name(entry_type type) {
    switch (type) {
    case entry_type::script:
        return "script";
    case entry_type::procedure:
        return "procedure";
    case entry_type::unresolved_script:
        return "unresolved script";
    case entry_type::unresolved_procedure:
        return "unresolved procedure";
    }
    return "";
}

std::string_view place_kind_name(place_kind kind) {
    switch (kind) {
    case place_kind::play:
        return "play";
    case place_kind::readlib:
        return "readlib";
    case place_kind::autolib:
        return "autolib";
    case place_kind::additional:
        return "additional";
    case place_kind::call:
        return "call";
    case place_kind::mention:
        return "mention";
    case place_kind::definition:
        return "definition";
    case place_kind::script:
        return "script";
    }
    return "";
}

static place_kind place_kind_of(reference_kind kind) {
    switch (kind) {
    case reference_kind::play:
        return place_kind::play;
    case reference_kind::readlib:
        return place_kind::readlib;
    case reference_kind::autolib:
        return place_kind::autolib;
    case reference_kind::additional_file:
        return place_kind::additional;
    case reference_kind::proc_call:
        return place_kind::call;
    case reference_kind::mention:
        return place_kind::mention;
    }
    return place_kind::call;
}

// The entries of every registry whose name has the fold of form.
static void add_entries_named(const cross_reference& xref, std::string_view form,
                              std::vector<entry_id>& found) {
    const std::uint32_t fold = find_fold(xref.names, form);
    if (fold == NO_FOLD)
        return;
    if (xref.scripts.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::script, fold});
    if (xref.procs.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::procedure, fold});
    if (xref.unresolved_scripts.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::unresolved_script, fold});
    if (xref.unresolved_procs.lookup_fold(fold) != nullptr)
        found.push_back({entry_type::unresolved_procedure, fold});
}

// name without a trailing "()".
static std::string_view bare_name(std::string_view name) {
    if (name.ends_with("()"))
        name.remove_suffix(2);
    return name;
}

std::vector<entry_id> find_entries(const cross_reference& xref, std::string_view name) {
    std::vector<entry_id> found;
    if (name.empty())
        return found;
    add_entries_named(xref, name, found);
    if (!found.empty())
        return found;
    std::string form(name);
    form += "()";
    add_entries_named(xref, form, found);
    if (!found.empty())
        return found;
    // The name as a PROC would define it: a long name finds the procedure it was cut to.
    form.assign(bare_name(name).substr(0, proc_name_length(xref.naming)));
    form += "()";
    add_entries_named(xref, form, found);
    return found;
}

std::string_view entry_name(const cross_reference& xref, const entry_id& entry) {
    switch (entry.type) {
    case entry_type::script:
        if (const script_entry* s = xref.scripts.lookup_fold(entry.fold))
            return s->name;
        break;
    case entry_type::procedure:
        if (const proc_entry* p = xref.procs.lookup_fold(entry.fold))
            return p->name;
        break;
    case entry_type::unresolved_script:
        if (const unresolved_entry* u = xref.unresolved_scripts.lookup_fold(entry.fold))
            return u->name;
        break;
    case entry_type::unresolved_procedure:
        if (const unresolved_entry* u = xref.unresolved_procs.lookup_fold(entry.fold))
            return u->name;
        break;
    }
    return xref.names.text(entry.fold);
}

// Only the first bytes count: names may be thousands of characters long, and what is near a
// mistyped name shows in its first characters.
static constexpr std::size_t COMPARED_LENGTH = 64;

// Levenshtein distance without regard to case, over the first COMPARED_LENGTH bytes.
static std::size_t edit_distance(std::string_view a, std::string_view b,
                                 std::vector<std::size_t>& row) {
    a = a.substr(0, COMPARED_LENGTH);
    b = b.substr(0, COMPARED_LENGTH);
    row.resize(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = lower_ascii(a[i - 1]) == lower_ascii(b[j - 1]);
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> closest_names(const cross_reference& xref, std::string_view name,
                                       std::size_t count) {
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    std::vector<std::size_t> row;
    const std::string_view wanted = bare_name(name);
    auto score = [&](const auto& registry) {
        for (const auto& [key, entry] : registry)
            scored.emplace_back(edit_distance(wanted, bare_name(entry.name), row), entry.name);
    };
    score(xref.scripts);
    score(xref.procs);
    score(xref.unresolved_scripts);
    score(xref.unresolved_procs);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return name_compare(a.second, b.second) < 0;
    });
    std::vector<std::string> names;
    for (const auto& [distance, text] : scored) {
        if (names.size() == count)
            break;
        // A script and a procedure may share a name: it is said once.
        if (names.empty() || name_compare(names.back(), text) != 0)
            names.emplace_back(text);
    }
    return names;
}

// Whether ref names the entry: a script by PLAY, READLIB, AUTOLIB or the additional scripts
// file, a procedure by a call.
static bool names_entry(const cross_reference& xref, const reference& ref, const entry_id& entry) {
    if (xref.names.fold(ref.target) != entry.fold)
        return false;
    const bool call = ref.kind == reference_kind::proc_call;
    switch (entry.type) {
    case entry_type::script:
        return !call && ref.resolved;
    case entry_type::unresolved_script:
        return !call && !ref.resolved;
    case entry_type::procedure:
    case entry_type::unresolved_procedure:
        return call;
    }
    return false;
}

static query_place place_of(const reference& ref) {
    return {ref.from, ref.target, place_kind_of(ref.kind)};
}

std::vector<query_place> callers_of(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places;
    for (const reference& ref : xref.references) {
        if (names_entry(xref, ref, entry))
            places.push_back(place_of(ref));
    }
    return places;
}

std::vector<query_place> references_to(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places = callers_of(xref, entry);
    if (entry.type != entry_type::procedure && entry.type != entry_type::unresolved_procedure)
        return places;
    for (const reference& mention : xref.mentions) {
        if (xref.names.fold(mention.target) == entry.fold)
            places.push_back(place_of(mention));
    }
    return places;
}

std::vector<query_place> callees_of(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places;
    const name_table& names = xref.names;
    for (const reference& ref : xref.references) {
        bool made = false;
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
    if (entry.type == entry_type::script) {
        places.push_back({{entry.fold, NO_NAME, 1, 0}, entry.fold, place_kind::script});
    } else if (entry.type == entry_type::procedure) {
        if (const proc_entry* proc = xref.procs.lookup_fold(entry.fold)) {
            for (const definition_site& site : proc->definitions)
                places.push_back({{site.script, entry.fold, site.line, site.offset},
                                  entry.fold,
                                  place_kind::definition});
        }
    }
    return places;
}
