// The one scanner state, shared by the run loop, the reader, the recognizer and the registries.
#pragma once

#include "common/dos_text.h"

#include <cstdio>
#include <string>

struct scan_state {
    dos_text input;          // the open script; no file between scripts
    int line = 1;            // 1 at the start of each script
    int last_char = EOF;     // the character skip_blanks stopped at, or EOF
    int pushed_back = EOF;   // one character of push-back; EOF when empty
    bool at_end = false;     // a read returned EOF: end of file, Ctrl-Z or a read error
    std::string token;       // text of the last word or string literal
    std::string script_name; // lowercased; "*Command line*" while the list file is read
    std::string proc_name;   // empty outside PROC ... ENDPROC
};

extern scan_state scan;
