// The scanner state lives from start-up to exit.
#include "common/scan_state.h"

scan_state scan;
