// Dead code: what a run reached that no live statement leads to.
#pragma once

#include "xref/cross_reference.h"

#include <string>
#include <vector>

// A statement is live at the top level of a live script or inside a live procedure. The first
// script, the scripts of the additional scripts file and those of also_live are live; so is a
// script that a live PLAY, READLIB or AUTOLIB names, and a procedure that a live statement
// calls. Marks dead every script and procedure entry that is not live; run after the link.
void mark_dead_code(cross_reference& xref, const std::vector<std::string>& also_live);

struct dead_count {
    int scripts = 0;
    int procedures = 0;
    int live_problems = 0; // problem statements in live code: they might reach anything
};

dead_count count_dead_code(const cross_reference& xref);

// Whether the statement at stands in live code.
bool is_live_place(const cross_reference& xref, const place& at);
