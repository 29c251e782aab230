// TODO: the tags view is being written.
#include "report/tags_writer.h"

void write_tags(const cross_reference&, output&) {}
