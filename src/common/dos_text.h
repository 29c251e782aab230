// DOS text, held whole: CR LF arrives as LF, a lone CR as itself, and 0x1A ends the file.
#pragma once

#include <string>

// Cuts the bytes of a file at their first Ctrl-Z: nothing after it is read.
void cut_at_ctrl_z(std::string& bytes);

// Turns the bytes of a file into its DOS text in place. The string's terminating zero then
// follows the text, so a scan of the bytes needs no test of the length until it meets a zero.
void make_dos_text(std::string& bytes);
