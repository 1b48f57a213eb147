// The one command-line record of a run.
#include "common/options.h"

Options opt;
