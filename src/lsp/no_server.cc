// `kobril lsp` in a build made without the JSON library the language server needs.
#include "lsp/language_server.h"

#include <cstdio>

int run_language_server(int, char**) {
    std::fputs("kobril: this kobril was built without the language server\n", stderr);
    return 2;
}
