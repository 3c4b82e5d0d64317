// The statistics depend on nothing of ours: this include is a fault.
#include "platform/number_text.h"
#include "stats/group_summary.h"
