// `kobril lsp`: the cross-reference served to an editor over the Language Server Protocol.
#pragma once

#include <cstring>

// Whether the command line asks for the language server: "lsp" as its first argument.
inline bool is_language_server_call(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], "lsp") == 0;
}

// Serves standard input and output until exit or the end of input; returns the exit status.
// The other options keep their meaning where they apply (--jobs, -C, --help, --version).
int run_language_server(int argc, char** argv);
