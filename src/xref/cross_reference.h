// The cross-reference of one application: every script reached, every procedure defined, the
// references that cannot be resolved, and where each of them was read. A run builds one; the
// writers read it.
#pragma once

#include "xref/name_set.h"
#include "xref/registry.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a reference was made.
enum class reference_kind : unsigned char {
    play,            // PLAY "script"
    readlib,         // READLIB "library"
    autolib,         // AUTOLIB = "library"
    additional_file, // a line of the additional scripts file
    proc_call,       // Name(
    mention,         // READLIB "lib" Name: a procedure of the library named, not a call
    // Not read as references, but places an answer names as it names references:
    definition,  // PROC Name
    script_file, // line 1 of a script's file
    unused_file, // line 1 of a script file of the folder that nothing reached
};

// "play", "readlib", "autolib", "additional", "call", "mention", "definition", "script",
// "unused".
std::string_view reference_kind_name(reference_kind kind);

// The statements whose problems are reported: play, readlib or autolib.
using statement_kind = reference_kind;

// "play", "readlib", "autolib".
std::string_view statement_name(statement_kind statement);

// How procedures are named. report: as the report has always named them, which reports kept
// from earlier runs rely on: the word cut to 23 characters, and CLOSED, in PROC CLOSED Foo,
// taken for the name. full: the whole word, and PROC CLOSED Foo defines Foo().
enum class proc_naming : unsigned char { report, full };

// In the report's naming, procedure names are cut to this many characters before "()" is
// appended.
inline constexpr std::size_t PROC_NAME_LENGTH = 23;

// The length a procedure name is cut to: none in the full naming.
inline std::size_t proc_name_length(proc_naming naming) {
    return naming == proc_naming::full ? std::string_view::npos : PROC_NAME_LENGTH;
}

// The name a procedure's word is known by, in a call and in its PROC alike: the word cut as
// the naming cuts it, capitalized, with "()" appended.
std::string proc_key(std::string_view word, proc_naming naming);
// The same into key, whose room is reused.
void proc_key(std::string_view word, proc_naming naming, std::string& key);

// A line of a script, and the procedure it lies in.
struct place {
    std::uint32_t script = NO_NAME; // the script being read, lowercased, or "*Command line*"
    std::uint32_t proc = NO_NAME;   // NO_NAME outside PROC ... ENDPROC
    int line = 0;                   // of the script, or of the additional scripts file
    std::uint32_t offset = 0;       // of the token in the script (see scan_event); of the line
                                    // in the additional scripts file read as DOS text
};

// One reference as it was read: every call, not only the first of each name.
struct reference {
    std::uint32_t target; // the script named, the unresolved text, or the procedure called
    place from;
    reference_kind kind;
    bool resolved; // a script file was found; for a call: the procedure is defined
};

// Where a procedure is defined: a script, a line, and the name's offset in the script's text;
// and, for an editor to find it, the name as the script writes it and the text of its line.
struct definition_site {
    std::uint32_t script;
    int line;
    std::uint32_t offset = 0;
    // In the model's line_texts; empty when not known.
    std::string_view line_text; // the line's bytes, without its line feed and a CR before it
    std::string_view written;   // the word after PROC, whole, in its case: a part of line_text
};

struct problem {
    place at;
    statement_kind statement;
};

// An entry's name, and a procedure's first script, are texts of the model's name table.
struct script_entry {
    std::string_view name;
    name_set calls;
    name_set called_by;
    std::string file; // the file it was read from, as found on disk; empty until it is read
    int lines = 0;    // its line count once read to its end
    bool read_failed = false;
    bool dead = false; // reached, but nothing live leads to it
};

struct proc_entry {
    std::string_view found_in; // the script of the first definition
    std::string_view name;
    name_set calls;
    name_set called_by;
    std::vector<definition_site> definitions; // the first, then every redefinition
    bool dead = false;                        // reached, but nothing live leads to it
};

struct unresolved_entry {
    std::string_view name;
    name_set called_by;
};

// An entry of the model: its kind and the fold of its name (a fold number is the kept number
// of a name of that fold). An unused script has no name kept: its number is its place in
// unused_scripts. The pseudo-callers are entries of their own kind with no number.
using entry_type = name_target;
struct entry_id {
    entry_type type;
    std::uint32_t fold;
};

// Which entries lead to which, as vertices numbered 0 "*USER*", 1 "*Command line*", then the
// scripts, procedures, unresolved scripts and unresolved procedures, each kind in name order.
// Made once when the model is frozen (see xref/entries.h); every list holds each vertex once.
struct vertex_lists {
    std::vector<std::uint32_t> start; // the list of v is to[start[v]] to to[start[v + 1]]
    std::vector<std::uint32_t> to;
};
struct entry_graph {
    std::uint32_t scripts = 2; // the vertex of the first script entry
    std::uint32_t procs = 2;
    std::uint32_t unresolved_scripts = 2;
    std::uint32_t unresolved_procs = 2;
    std::uint32_t size = 2;
    std::vector<entry_id> entries; // by vertex
    // What a script's top level, a procedure's body and the additional scripts file name, in
    // reading order: what a live statement reaches, and a tree's children.
    vertex_lists statements;
    vertex_lists stated_by; // the holders of the statements that name each vertex
    // What each names as the report's lists say it: a script's include its procedures', and
    // "*USER*" calls the first script (and every entry point).
    vertex_lists made;
    vertex_lists made_by;
    // Names an entry is found by besides its own, lowercased, sorted: the last part of a
    // script's path, a long procedure's name in the report's naming.
    std::vector<std::pair<std::string, entry_id>> other_names;
};

struct cross_reference {
    name_table names;
    registry<script_entry> scripts;
    registry<proc_entry> procs;
    registry<unresolved_entry> unresolved_scripts;
    registry<unresolved_entry> unresolved_procs;
    std::string first_script; // as typed, cut at its dot
    // In reading order. A deque grows without moving what it holds: the references are the
    // model's largest part, and a vector's regrowth would briefly hold them twice. Added by
    // add_reference.
    std::deque<reference> references;
    std::vector<problem> problems; // in reading order
    // The words of READLIB lists, in reading order, kind mention: kept apart from the
    // references, since no list, caller or liveness counts them. resolved: the procedure is
    // defined.
    std::vector<reference> mentions;
    std::vector<std::string> unused_scripts; // in directory order, lowercased, no extension
    std::vector<std::string> unused_files;   // the file of each, as listed
    // The text of each line a procedure is defined on, kept once however many definitions
    // share it. Not names: nothing is looked up by them.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> line_texts =
        std::make_unique<std::pmr::monotonic_buffer_resource>();
    // What a run whose views read only the lists leaves out, the text report and the tags:
    // every reference (read by the views of places, the queries, dead code and a focus), and
    // the definitions' line texts (read by the tags and an editor). Set before the first
    // script is read.
    bool keep_references = true;
    bool keep_line_texts = true;
    bool directory_unknown = false; // the current directory could not be told
    // How the procedures were named; set before the first script is read.
    proc_naming naming = proc_naming::report;
    entry_graph graph; // made when the model is frozen
    // The lists of the graph that the run reads: each costs passes over every reference, and
    // the text report reads none of them. A run leaves out what it does not read; an empty
    // list has a start of zeros only.
    struct {
        bool statements = true; // dead code, the tree
        bool stated_by = true;  // the reversed tree
        bool made = true;       // a focus, the graph view; with made_by
    } graph_wanted;
};

inline constexpr std::string_view USER = "*USER*";
inline constexpr std::string_view COMMAND_LINE = "*Command line*";

// The first script, as typed, called by "*USER*".
void add_first_script(cross_reference& xref, const std::string& name);
// A script file was found for name: lowercases it and records the call.
void record_script_call(cross_reference& xref, const place& at, std::string& name,
                        reference_kind kind);
// The same for a lowercased name already kept.
void record_kept_script_call(cross_reference& xref, const place& at, std::uint32_t name,
                             reference_kind kind);
// No script file was found for text (lowercased): an unresolved reference of the script and
// the procedure at.
void record_unresolved_reference(cross_reference& xref, const place& at, std::string_view text,
                                 reference_kind kind);
// The same for a text already kept.
void record_kept_unresolved_reference(cross_reference& xref, const place& at, std::uint32_t text,
                                      reference_kind kind);
// A definition of name (in its Name() form): the first one makes its entry. line_text is kept
// by keep_line_text, and written lies in it.
void register_procedure(cross_reference& xref, const place& at, std::uint32_t name,
                        std::string_view line_text = {}, std::string_view written = {});
// A copy of text in the model's line_texts. A model that keeps none returns text itself, to be
// handed to register_procedure at once, which keeps nothing of it then.
std::string_view keep_line_text(cross_reference& xref, std::string_view text);
// Appends ref to the references, if the model keeps them.
void add_reference(cross_reference& xref, const reference& ref);
// A call of name, capitalized in place.
void record_proc_call(cross_reference& xref, const place& at, std::string& name);
// The same for a call whose name, capitalized, is kept already.
void record_kept_proc_call(cross_reference& xref, const place& at, std::uint32_t id);
// A READLIB list's word naming name (in its Name() form); no call is recorded.
void record_mention(cross_reference& xref, const place& at, std::uint32_t name);
void record_unresolved_script(cross_reference& xref, std::string_view text, std::uint32_t caller);
void record_unresolved_proc(cross_reference& xref, std::uint32_t name, std::uint32_t caller);
void record_problem(cross_reference& xref, const place& at, statement_kind statement);

script_entry* find_script(cross_reference& xref, std::string_view name);
proc_entry* find_proc(cross_reference& xref, std::string_view name);
const script_entry* find_script(const cross_reference& xref, std::string_view name);
const proc_entry* find_proc(const cross_reference& xref, std::string_view name);
