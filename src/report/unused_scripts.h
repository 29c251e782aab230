// The last section of the report: script files of the current directory never reached.
#pragma once

void list_unused_scripts();
