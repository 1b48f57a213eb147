#include "test_support.h"

#include "run/run_init.h"
#include "run/settings.h"

void reset_globals()
{
    init();
    init_def();
}
