// The keyword table: which reader handles which instruction.  The order is
// the order of comparison and the first keyword that begins a line wins; a
// one-letter keyword therefore catches every word with its first letter that
// no keyword above it caught, and its reader rejects the longer word.
//
// An entry with a null reader is an instruction of the language that this
// program recognises but does not run: it ends the run with "instruction
// ... is not available yet" rather than being mistaken for another one.
#include "input/element_readers.h"
#include "input/factor_reader.h"
#include "input/fit_readers.h"
#include "input/gnuterm_reader.h"
#include "input/input_readers.h"
#include "input/max_input_readers.h"
#include "input/noise_readers.h"
#include "input/objective_readers.h"
#include "input/opamp_output_readers.h"
#include "input/output_readers.h"
#include "input/param_readers.h"
#include "input/reader.h"
#include "input/root_readers.h"
#include "input/sens_reader.h"

const std::vector<Keyword> &keyword_table()
{
    static const std::vector<Keyword> table = {
        {"rparam", read_rparam, nullptr},
        {"rewrite", read_rewrite, nullptr},
        {"rndgen", read_rndgen, nullptr},
        {"r", read_resistor, nullptr},
        {"cfile", read_cfile, nullptr},
        {"c", read_capacitor, nullptr},  // also c0805
        {"l", read_inductor, nullptr},
        {"maxinput", read_maxinput, nullptr},
        {"maxsignal", read_maxsignal, nullptr},
        {"mininputnoise", read_mininputnoise, nullptr},
        {"mininput", read_mininput, nullptr},
        {"minsignal", read_minsignal, nullptr},
        {"minnoise", read_minnoise, nullptr},
        {"margin", read_margin, nullptr},
        {"minmargin", read_minmargin, nullptr},
        {"m", read_mutual, nullptr},
        {"opdiff", read_opdiff, nullptr},
        {"opstab", read_opstab, nullptr},
        {"op", read_op, nullptr},
        {"uinput", read_uinput, nullptr},
        {"iinput", read_iinput, nullptr},
        {"uoutput", read_uoutput, nullptr},
        {"ioutput", read_ioutput, nullptr},
        {"freq", read_freq, nullptr},
        {"noise", read_noise, nullptr},
        {"input", read_inputnoise, nullptr},  // only "input" is compared
        {"noisy", read_noisy, nullptr},
        {"zin", read_zin, nullptr},
        {"param", read_param, nullptr},
        {"sparam", read_sparam, nullptr},
        {"pparam", read_pparam, nullptr},
        {"fit", read_fit, nullptr},
        {"vfit", read_vfit, nullptr},
        {"pole", read_pole, nullptr},
        {"zero", read_zero, nullptr},
        {"delay", read_delay, nullptr},
        {"factor", read_factor, nullptr},
        {"ffactor", read_ffactor, nullptr},
        {"tfoutput", read_tfoutput, nullptr},
        {"gnuterm", read_gnuterm, nullptr},
        {"tr", read_tline, nullptr},
        {"sens", read_sens, nullptr},
        {"eagle", read_eagle, nullptr},
        {"iirstab", read_iirstab, nullptr},
        {"iirround", read_iirround, nullptr},
        {"iirmax", read_iirmax, nullptr},
        {"iirdcgain", read_iirdcgain, nullptr},
        {"iir", read_iir, nullptr},
        // Digital-filter coefficient lines a<i> and b<i>.
        {"a", read_ab, nullptr},
        {"b", read_ab, nullptr},
    };
    return table;
}
