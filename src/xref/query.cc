// The places that link the entries of a model.
#include "xref/query.h"

static bool same_entry(const entry_id& a, const entry_id& b) {
    return a.type == b.type && a.fold == b.fold;
}

static query_place place_of(const reference& ref) { return {ref.from, ref.target, ref.kind}; }

std::vector<query_place> callers_of(const cross_reference& xref, const entry_id& entry) {
    std::vector<query_place> places;
    // Only a reference to the entry's fold can name it: the entry it names is looked up for
    // those alone.
    for (const reference& ref : xref.references) {
        if (xref.names.fold(ref.target) == entry.fold && same_entry(target_of(xref, ref), entry))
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
        places.push_back({{entry.fold, NO_NAME, 1, 0}, entry.fold, reference_kind::script_file});
    } else if (entry.type == entry_type::procedure) {
        if (const proc_entry* proc = xref.procs.lookup_fold(entry.fold)) {
            for (const definition_site& site : proc->definitions)
                places.push_back({{site.script, entry.fold, site.line, site.offset},
                                  entry.fold,
                                  reference_kind::definition});
        }
    }
    return places;
}
