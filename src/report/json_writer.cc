// TODO: the json view is being written.
#include "report/json_writer.h"

void write_json(const cross_reference&, output&) {}
