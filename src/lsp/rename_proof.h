// A rename proven before it is answered: its edits applied to the texts the model was built
// from, held in memory, and the application analysed again; it stands only if what comes out
// is the model with the renamed names changed and nothing else.
#pragma once

#include "lsp/workspace.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The folder as a rename would leave it, by paths relative to the root as normal_path makes
// them.
struct renamed_texts {
    std::map<std::string, std::string> edited;              // a file's whole new bytes
    std::vector<std::pair<std::string, std::string>> moves; // a file's old path, its new one
};

// Old name to new, looked up by a view of the old.
using name_map = std::map<std::string, std::string, std::less<>>;

// What the model's names become: old name to new, as the model keeps each.
struct renamed_names {
    name_map scripts; // lowercased script names
    name_map procs;   // Name() keys
    name_map unused;  // unused scripts, lowercased, no extension
};

// Why the application the texts make would not be the model's with the names changed; empty
// when it would be. cache, when given, holds the scans the model was built from: the files the
// rename leaves as they are are replayed from it, and it is left holding only those.
std::string prove_rename(const workspace_model& model, const std::string& root,
                         const renamed_texts& texts, const renamed_names& names,
                         analysis_cache* cache = nullptr);

// The model's facts as lines that hold no offset, names changed as names says: every entry
// with its lists, every reference, mention and problem with its place and line; sorted.
std::vector<std::string> model_facts(const cross_reference& xref, const renamed_names& names = {});
