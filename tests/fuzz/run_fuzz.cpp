// Fuzz target: whole runs of the program, in process, on the input file.
// Each input is written as "f.kes" into a scratch folder that also holds a
// measured-data file ("d.txt", a second-order low-pass in dB and degrees,
// and "r.txt", the same as real and imaginary parts) and an init file whose
// commands do nothing; then the run goes through everything the input asks
// for: the set-up, a fit (with the search limits of the init file lowered),
// the rewrite of the input, root mode, the digital-filter analyses, vector
// fitting, the final sweep, the result table and the plot files.  The run is started as by the
// preprocessing script (--perl1), so that it starts no other program; an
// input that needs preprocessing is refused.  A first line "#! -c" (or -d,
// -p, -0, -r, -e and the fit's long options) adds those options.  A fatal error is the answer
// to bad input; a crash, a sanitizer report, a leak or a hang is a finding.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "run/run.h"

namespace {

std::string text_of(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_text(const std::string &name, const std::string &text)
{
    fuzz_file(name, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// Removes what the previous run left in the scratch folder.
void clean_folder()
{
    DIR *dir = opendir(".");
    if (!dir)
        abort();
    std::vector<std::string> names;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "kes.ini" && name != "d.txt" && name != "r.txt")
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : names)
        remove(name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("ZEMLO_DIR", KES_DATA_SOURCE_DIR, 1);
    if (chdir(fuzz_folder().c_str()) != 0)
        abort();
    // The shipped settings, with commands that do nothing and no
    // intermediate results during a fit.
    write_text("kes.ini", text_of(std::string(KES_DATA_SOURCE_DIR) + "/kes.ini") +
                              "\ngnucommand true %s\nunisolvecommand true\nprinttime 1e9\n"
                              "crs_maxreject 200\ncobyla_maxfun 300\n");
    std::string db, reim;
    for (int i = 0; i < 16; i++) {
        const double f = 10 * pow(1000.0, i / 15.0), x = f / 1000;
        const double re = 1 - x * x, im = x / 0.8, m = 2 / hypot(re, im);
        const double deg = -atan2(im, re) * 180 / M_PI;
        char line[160];
        snprintf(line, sizeof line, "%.9g %.9g %.9g\n", f, 20 * log10(m) + 0.05 * sin(3.0 * i),
                 deg);
        db += line;
        snprintf(line, sizeof line, "%.9g %.9g %.9g\n", f, 2 * re / (re * re + im * im),
                 -2 * im / (re * re + im * im));
        reim += line;
    }
    write_text("d.txt", db);
    write_text("r.txt", reim);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    clean_folder();
    fuzz_file("f.kes", data, size);
    fuzz_reset();
    std::vector<std::string> args = {"kes", "--perl1", "--noprogress", "-s", "1"};
    // A first line "#! OPTIONS" (a comment for the program) chooses the
    // fit's options, so that every optimiser is reached.
    static const char *const kOptions[] = {"-c",          "-d",         "-p",       "-0",
                                           "-r",          "-e",         "--powell2", "--nosimplex",
                                           "--nomarq",    "--truederivs", "--fastderivs"};
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (text.compare(0, 2, "#!") == 0) {
        std::istringstream words(text.substr(2, text.find('\n') - 2));
        std::string word;
        while (words >> word)
            for (const char *o : kOptions)
                if (word == o)
                    args.push_back(word);
    }
    args.push_back("f");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    fuzz_run([&] { kes_main(static_cast<int>(args.size()), argv.data()); });
    return 0;
}
