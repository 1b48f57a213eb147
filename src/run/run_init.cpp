// Defaults of the global records.
#include "run/run_init.h"

#include "circuit/circuit.h"
#include "circuit/nodal_matrix.h"
#include "circuit/sweep.h"
#include "common/options.h"
#include "common/random.h"
#include "common/result_table.h"
#include "common/table_value.h"
#include "fit/fit_record.h"
#include "input/opamp_library.h"
#include "root/root_record.h"
#include "root/root_sens.h"

void init()
{
    circ_init();
    ke_init();
    result_table_init();
    table_value_init();
    root_init();
    oplib_close();  // a new run opens its own op-amp library
    spa_init();
    sweep_init();
    rsens_reset();
    random_reset();
    frandseed(static_cast<uint32_t>(opt.seed));
}
