#include "test_support.h"

#include "common/settings.h"
#include "run/run_init.h"

void reset_globals()
{
    init();
    init_def();
}
