// Fuzz target: the op-amp library reader and the overrides of an op line.
// The input is the library; every "name = " entry in it is looked up, and
// so are a name it lacks and the empty name (the first entry).  A line
// "override <tokens>" applies its tokens to each model found.
#include <cstring>
#include <string>
#include <vector>

#include "circuit/circuit.h"
#include "common/settings.h"
#include "fuzz_support.h"
#include "input/opamp_library.h"

namespace {

// The entry names and override texts of the library text.
void scan(const std::string &text, std::vector<std::string> &names,
          std::vector<std::string> &overrides)
{
    size_t start = 0;
    while (start < text.size() && names.size() + overrides.size() < 8) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 9, "override ") == 0) {
            overrides.push_back(line.substr(9));
            continue;
        }
        if (line.compare(0, 4, "name") != 0)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const size_t first = line.find_first_not_of(" \t", eq + 1);
        if (first != std::string::npos)
            names.push_back(line.substr(first, 20));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_file("opamp.lib", data, size);
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> names = {"", "no_such_type"};
    std::vector<std::string> overrides;
    scan(text, names, overrides);
    for (const std::string &name : names) {
        fuzz_reset_settings();
        in.oplibname = path;
        fuzz_run([&] {
            OpAmp op;
            op.type = name;
            getop(op);
            for (const std::string &o : overrides)
                fuzz_run([&] { read_op_override(o, op); });
        });
    }
    return 0;
}
