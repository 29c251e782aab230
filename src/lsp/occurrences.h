// Where the model's entries are written: every definition, call, mention and literal, as
// offsets in the files the model read.
#pragma once

#include "lsp/script_lexer.h"
#include "lsp/workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class occurrence_kind : unsigned char {
    definition, // the name after PROC
    call,       // the word of a call
    mention,    // a word of a READLIB's list
    literal,    // the body of a PLAY, READLIB or AUTOLIB literal that names a script
};

struct occurrence {
    const script_file* file;
    std::uint32_t start;
    std::uint32_t end;
    occurrence_kind kind;
    entry_id entry; // what it names
};

// Every place the entry is written, file by file in the model's order, in reading order
// within each.
std::vector<occurrence> occurrences_of(const workspace_model& model, const entry_id& entry);
// Every occurrence in one file, of any entry, in offset order.
std::vector<occurrence> occurrences_in(const workspace_model& model, const script_file& file);

// The file-name part of a literal's body: after its folder and drive, before its extension.
void name_part(std::string_view text, std::uint32_t& start, std::uint32_t& end);

// The file and offset a textDocument/position request stands on; null when the model read
// no such file.
const script_file* file_at(const workspace_model& model, const std::string& root,
                           const nlohmann::json& params, std::uint32_t& offset);
// The file a textDocument request names.
const script_file* file_named(const workspace_model& model, const std::string& root,
                              const nlohmann::json& params);

// The procedure's name as its first definition writes it; the report's name when none does.
std::string written_name(const workspace_model& model, const entry_id& entry);
