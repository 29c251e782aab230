// The model's entries, one answer for every writer, query and the language server: which
// entries a name names, the entry that holds a reference and the one it names, and which
// entries lead to which (the entry graph, made when the model is frozen).
#pragma once

#include "common/worker_pool.h"
#include "xref/cross_reference.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t USER_VERTEX = 0;
inline constexpr std::uint32_t COMMAND_LINE_VERTEX = 1;
inline constexpr std::uint32_t NO_VERTEX = UINT32_MAX;

// "script", "procedure", "unresolved script", "unresolved procedure", "unused script", and the
// pseudo-callers' own names.
std::string_view entry_type_name(entry_type type);

// What holds a statement at a place: its procedure, else its script at the top level, or
// "*Command line*" for a line of the additional scripts file.
entry_id holder_of(const cross_reference& xref, const place& at);
// The entry a reference names; of type none when it has none.
entry_id target_of(const cross_reference& xref, const reference& ref);

// The vertex of an entry of the frozen model; NO_VERTEX for one it has not.
std::uint32_t vertex_of(const cross_reference& xref, const entry_id& entry);
// The same for an entry by its kind and its number among the entries of that kind.
std::uint32_t vertex_of_number(const entry_graph& g, entry_type type, std::uint32_t number);

// The vertices of a list from v.
inline std::span<const std::uint32_t> listed(const vertex_lists& lists, std::uint32_t v) {
    return {lists.to.data() + lists.start[v], lists.to.data() + lists.start[v + 1]};
}

// The graph of the model's entries, numbered, made on the pool's threads; freeze_model makes it.
void make_entry_graph(cross_reference& xref, worker_pool* pool = nullptr);
// The graph made again after a relink that changed the statements of holders alone (and made
// or dropped procedures defined nowhere): their lists made anew, every other list kept, its
// vertices numbered again. The same graph as make_entry_graph makes; that is what it does
// when the model wants more than the statements.
void remake_statements(cross_reference& xref, const std::vector<entry_id>& holders,
                       worker_pool* pool = nullptr);

// What a name names. A name is found as any answer, report or view writes it: an entry's name
// without regard to case, with or without "()", a long procedure name whole or cut as the
// model's naming cuts it (or, in the full naming, as the report's), a script by its name or its
// file's, with "/" or "\", with or without ".sc", or by the last part of its path when no
// other script shares it; an unused script file by its name.
struct name_match {
    std::vector<entry_id> found;
    std::vector<entry_id> candidates; // the scripts a last path part could name, when several
};
name_match match_name(const cross_reference& xref, std::string_view name);
// The entries of match_name; empty when the name names none, or more than one script by its
// last path part.
std::vector<entry_id> find_entries(const cross_reference& xref, std::string_view name);

// The entry's name as the report prints it.
std::string_view entry_name(const cross_reference& xref, const entry_id& entry);

// Up to count names of entries closest to name (fewest edits, without regard to case and to a
// trailing "()", over every name an entry is found by), closest first, ties in name order.
std::vector<std::string> closest_names(const cross_reference& xref, std::string_view name,
                                       std::size_t count = 3);
