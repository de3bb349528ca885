#include "tracecategory.h"

// Only warnings and worse are on by default; the trace lines are debug lines.
Q_LOGGING_CATEGORY(lcClockcfgTrace, "clockcfg.trace", QtWarningMsg)
