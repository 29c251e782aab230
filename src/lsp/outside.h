// Scripts of the folder that the application does not reach: open documents its model did not
// read, and the unused script files of its folder. Each is read alone, into a model of its own:
// what depends on its text alone is answered from that model, and its names are resolved
// against the application's.
#pragma once

#include "lsp/workspace.h"

#include <map>
#include <memory>
#include <string>

struct outside_script {
    std::shared_ptr<const std::string> text; // as read, to tell whether it changed
    std::shared_ptr<const workspace_model> model;
};
using outside_scripts = std::map<std::string, outside_script>; // by path

// At most this many unused files of the folder are read: a folder of thousands of stray
// scripts must not slow every build.
inline constexpr std::size_t MOST_OUTSIDE_FILES = 500;

// Brings outside up to date with the documents and with the application's model: a model is
// made for each script that is new or changed, and dropped for each that is no longer outside.
// Without files_too, the unused files of the folder are left as they were: the open documents
// are done before the answers, the files after the diagnostics.
void update_outside_scripts(const document_store& documents, const workspace_model& application,
                            const workspace_settings& settings, outside_scripts& outside,
                            bool files_too);

// The model of the outside script at path, or null.
const workspace_model* outside_model(const outside_scripts& outside, const std::string& path);

// The entry of the application that an outside script's entry names: the same name, a
// procedure for a procedure, a script for a script; none when the application has none.
entity in_application(const workspace_model& application, const workspace_model& alone,
                      const entity& e);
// The entry of an outside script's model that names the same as the application's entry.
entity in_outside(const workspace_model& alone, const workspace_model& application,
                  const entity& e);
