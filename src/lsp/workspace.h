// One build of the workspace's model, and what the server asks of it: the token under the
// cursor, the entry it names, where that entry is named, defined, called and calls.
#pragma once

#include "lsp/documents.h"
#include "lsp/protocol.h"
#include "run/analysis_cache.h"
#include "xref/cross_reference.h"
#include "xref/query.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What the application is, as a run's options say it.
struct workspace_settings {
    std::string first_script{}; // empty: main.sc of the folder, else every script of it
    std::string scripts_file{}; // the additional scripts file; empty: none
    bool all = false;           // every script file of the folder is an entry point
    bool report_names = false;  // procedures named as the report names them
    int jobs = 0;               // threads that read scripts; 0: as many as may run
    bool operator==(const workspace_settings&) const = default;
};

// What the cursor stands on: an entry of the model, or nothing.
using entity = std::optional<entry_id>;

inline bool is_entry(const entity& e, entry_type type) { return e && e->type == type; }
bool same_entry(const entity& a, const entity& b);

enum class token_role : unsigned char { reference, definition, problem, mention };

// A token the model recorded, as offsets in its script's text.
struct script_token {
    std::uint32_t start;
    std::uint32_t end;
    token_role role;
    std::uint32_t index;     // in xref.references, xref.problems or xref.mentions; a definition's
                             // proc fold
    std::uint32_t which = 0; // a definition's place in its procedure's definitions
};

// A script file read by the build, with its text as it was read.
struct script_file {
    std::string path;                         // as found, relative to the workspace
    std::uint32_t script = NO_NAME;           // the script it holds
    std::shared_ptr<const std::string> bytes; // up to its first Ctrl-Z
    std::shared_ptr<const text_lines> lines;
    // Its references lie among xref.references[first_reference, end_reference): a script's
    // are read together.
    std::size_t first_reference = 0;
    std::size_t end_reference = 0;
    bool references_in_order = true; // by offset, as a scan makes them
    std::vector<script_token> marks; // its definitions and problems, by offset
};

// A name workspace/symbol may give: a script with its file, or a procedure at its first
// definition.
struct named_symbol {
    std::string_view name; // as written: a procedure's as its first PROC writes it
    const script_file* file;
    const proc_entry* proc; // null for a script
};

// Built whole and never changed: every answer is made from one of these alone.
struct workspace_model {
    cross_reference xref;
    std::vector<script_file> files;
    std::unordered_map<std::string, std::size_t> file_by_path; // normal_path -> files
    std::vector<std::uint32_t> file_by_script; // script fold -> files; NO_NAME where none
    file_texts texts;      // what the build read, for the next one to share what is unchanged
    bool complete = false; // every queued script could be read
    std::string unopened;  // the script file the run could not open, when not complete
    std::vector<std::string> too_large;    // files not read for their size, as the run named them
    bool scripts_file_unopened = false;    // the additional scripts file could not be read
    std::vector<std::string> unused_files; // of the root folder, reached by nothing
    std::vector<named_symbol> symbols;     // scripts and procedures together, by name
    workspace_settings settings;           // what it was built with
    std::vector<std::string> documents;    // the paths of the documents laid over the files
};

// The one function the server builds by. earlier: the model in use, if any, whose texts the
// new one shares where unchanged; cache: the scans of the last analysis, replayed for every
// file changes does not name, and filled with this one's.
std::unique_ptr<workspace_model> build_workspace_model(const document_store& documents,
                                                       const workspace_settings& settings,
                                                       const workspace_model* earlier,
                                                       analysis_cache& cache,
                                                       const analysis_changes& changes);

// The run's options for settings, over the folder fs shows.
run_options workspace_options(file_system& fs, const workspace_settings& settings);
// The model of documents after changes, made from model itself when the one change is an
// open document whose script still says what it said but for its calls: its places, text and
// line count are moved, its calls linked again (and liveness made again), its scan in cache
// replaced; nothing else of the model differs from a fresh build. touched: the files whose
// diagnostics may differ. The links are made on pool's threads (none: the caller's alone).
// False, model and cache unchanged, when the change needs build_workspace_model.
bool edit_workspace_model(workspace_model& model, analysis_cache& cache,
                          const document_store& documents, const analysis_changes& changes,
                          std::vector<std::string>& touched, worker_pool* pool = nullptr);

// The file of a document, or null when the model read no such file.
const script_file* file_of_path(const workspace_model& model, const std::string& path);
const script_file* file_of_script(const workspace_model& model, std::uint32_t script);
// The token at offset, or just before it (the cursor may stand after a word), or none.
std::optional<script_token> token_at(const workspace_model& model, const script_file& file,
                                     std::uint32_t offset);
entity entity_of_token(const workspace_model& model, const script_token& token);
entry_id entry_of_reference(const workspace_model& model, const reference& ref);
// Who made a reference: its procedure, or its script at the top level; nothing for the
// additional scripts file.
entity caller_of(const workspace_model& model, const place& at);
entity script_entity(const workspace_model& model, std::uint32_t script);
// The entry of name, a procedure or script first, as find_entries finds it.
entity find_entity(const workspace_model& model, std::string_view name);
// Where the token of a place is: its file and offsets; false when it has no script file.
bool place_span(const workspace_model& model, const place& at, const script_file*& file,
                std::uint32_t& start, std::uint32_t& end);
// The end of the token that starts at offset: a literal's body up to its quote, or a word.
std::uint32_t token_end(std::string_view text, std::uint32_t offset);

bool is_dead(const workspace_model& model, const entity& e);

// A procedure as a script defines it: where PROC stands, its name, and its ENDPROC.
struct procedure_span {
    std::uint32_t start;      // the PROC keyword
    std::uint32_t name_start; // the name after it
    std::uint32_t name_end;
    std::uint32_t end; // after ENDPROC, or the end of the text
    std::string word;  // the name as written
};
// Every PROC of the file, in order, read again from the text the model was built from, with
// the model's naming.
std::vector<procedure_span> procedures_of(const script_file& file, proc_naming naming);

// The procedures of files as read once, kept while a file's text is the same: a build shares
// the texts of files it did not read again, so most files are not read again for this.
struct kept_spans {
    std::shared_ptr<const std::string> bytes;
    proc_naming naming = proc_naming::report;
    std::vector<procedure_span> spans;
    bool used = false;
};
using span_cache = std::unordered_map<std::string, kept_spans>; // by the file's path
const std::vector<procedure_span>& spans_of(span_cache& cache, const script_file& file,
                                            proc_naming naming);
// Drops what no call of spans_of asked for since the last drop.
void drop_unused(span_cache& cache);
