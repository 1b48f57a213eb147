#include "test_support.h"

#include "common/protected_files.h"
#include "common/settings.h"
#include "run/run_init.h"

void reset_globals()
{
    init();
    init_def();
    clear_protected_files();
}
