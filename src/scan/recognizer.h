// The statement recognizer: acts on the tokens that link scripts and procedures.
#pragma once

#include "scan/token_reader.h"

// Reads the current script to its end: the same as dispatching every token next_token gives
// while the input has not ended, only faster.
void recognize_script();

// Performs the action of code, and of every token a statement hands back for dispatch.
void dispatch_token(token_code code);

void report_expression_problem(int line, const char* display_name);
void report_autolib_problem(int line);
