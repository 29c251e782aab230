// The statement recognizer: finds the statements that link scripts and procedures, and
// reports them to the scanner's sink.
#pragma once

#include "scan/token_reader.h"

// Reads the script to its end: every token dispatched in turn.
void recognize_script(scanner& s);

// Performs the action of code, and of every token a statement hands back for dispatch.
void dispatch_token(scanner& s, token_code code);
