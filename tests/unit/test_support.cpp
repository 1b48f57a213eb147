/*
 * Resets the global settings for tests and hands out one scratch folder per test, created on first
 * request and removed by a listener at its end.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/protected_files.h"
#include "common/settings.h"
#include "run/run_init.h"

void reset_globals()
{
    init();
    init_def();
    clear_protected_files();
}

namespace {

std::string g_scratch;

// Removes the running test's scratch folder when the test ends.
class ScratchCleanup : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &) override
    {
        if (g_scratch.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(g_scratch, ec);
        if (ec)
            fprintf(stderr, "could not remove %s: %s\n", g_scratch.c_str(), ec.message().c_str());
        // An empty name makes the next request create a new folder.
        g_scratch.clear();
    }
};

// Registers during static initialisation; the listener list takes ownership of the object.
[[maybe_unused]] const bool g_cleanup_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleanup);
    return true;
}();

}  // namespace

const std::string &test_scratch_folder()
{
    if (g_scratch.empty()) {
        std::string templ = testing::TempDir() + "kes_test_XXXXXX";
        if (!mkdtemp(&templ[0]))
            throw std::runtime_error("mkdtemp failed");
        // Set only once mkdtemp() has succeeded, so cleanup never gets a failed name.
        g_scratch = templ;
    }
    return g_scratch;
}
