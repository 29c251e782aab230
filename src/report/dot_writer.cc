// TODO: the call graph is being written.
#include "report/dot_writer.h"

bool dot_focus_known(const cross_reference&, std::string_view) { return false; }

void write_dot(const cross_reference&, const dot_options&, output&) {}
