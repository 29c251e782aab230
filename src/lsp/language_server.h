// `kobril lsp`: the cross-reference served to an editor over the Language Server Protocol.
#pragma once

// Serves standard input and output until exit or the end of input; returns the exit status.
// The options of a run that say what the application is keep their meaning (a first script,
// --scripts-file, --all, --full-names, --jobs, -C); any other is refused, status 2.
int run_language_server(int argc, char** argv);
