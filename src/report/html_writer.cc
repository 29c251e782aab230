// TODO: the html view is being written.
#include "report/html_writer.h"

void write_html(const cross_reference&, output&) {}
