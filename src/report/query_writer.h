// The answers to a maintainer's questions, one place a line as compilers print them
// ("FILE:LINE:COLUMN: TEXT", which editors jump to), or as one JSON document.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"
#include "xref/query.h"
#include "xref/source_text.h"

#include <string>
#include <vector>

enum class query_kind { none, callers, callees, references, definition, dead, tree };

// "callers", "callees", "references", "definition", "dead", "tree".
std::string_view query_kind_name(query_kind kind);

struct query_options {
    query_kind kind = query_kind::none;
    std::string name;     // as asked; empty for dead, and for a tree from the first script
    bool json = false;    // one JSON document instead of lines
    bool reverse = false; // tree: what leads to the entries instead of what they lead to
    int depth = -1;       // tree: levels below the root printed; -1: every level
    // Put before every relative path of an answer: the folder the run was told to run in, as
    // given and ending in "/", so that a path reads from where kobril was started.
    std::string path_prefix{};
};

// A place in a script file the model does not hold, an unused one, read for the answer.
struct loose_place {
    std::string file; // as found, relative to the folder the run ran in
    int line = 1;
    int column = 1;
    std::uint32_t offset = 0;
    std::string text;      // the line, without the white space around it
    std::string caller;    // the script, lowercased, without ".sc"
    std::string procedure; // the procedure it lies in, as the model would name it; or empty
    std::string named;     // what it names, as written
    place_kind kind = place_kind::unused_file;
};

// The places of a question about entries (callers, callees, references, definition), with the
// loose ones of unused script files, sorted by file, line and column. A callers line names the
// caller: the procedure, or the script at its top level.
void write_places(const cross_reference& xref, const script_sources& sources,
                  const query_options& options, const std::vector<entry_id>& entries,
                  const std::vector<loose_place>& loose, output& out);

// The dead scripts (line 1) and procedures (their PROC), each line naming its entry, sorted by
// file and line; then the unused script files (line 1 of each, as in unused); then how many
// of each, and how many problem statements in live code might reach the dead.
void write_dead_code(const cross_reference& xref, const script_sources& sources,
                     const query_options& options, const std::vector<loose_place>& unused,
                     output& out);

// For standard error: the places that call or name each unresolved entry, as answer lines
// under a line saying it is defined nowhere (no script file, for a script), so that a
// --definition that finds no PROC still says where to look.
void write_undefined_notes(const cross_reference& xref, const script_sources& sources,
                           const query_options& options, const std::vector<entry_id>& entries,
                           output& err);

// For standard error, with the problem statements: every PROC whose name is a reserved word,
// which no call can reach (Name( is the language's own word), as answer lines.
void write_reserved_procedures(const cross_reference& xref, const script_sources& sources,
                               const query_options& options, output& err);

// For standard error: what name is in the naming this run does not use, when the two differ on
// it (PROC CLOSED Foo defines Closed() in the report's naming, Foo() with --full-names); empty
// when they do not.
std::string other_naming_note(const cross_reference& xref, const script_sources& sources,
                              const query_options& options, std::string_view name);

// The path as an answer gives it: after the prefix, unless it is absolute.
std::string answer_path(const query_options& options, std::string_view file);
