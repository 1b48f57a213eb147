// The one exception type of a fatal error: it carries the message text and
// ends the run with exit status 1 when main catches it.
#pragma once

#include <stdexcept>
#include <string>

class FatalError : public std::runtime_error {
public:
    explicit FatalError(const std::string &text) : std::runtime_error(text) {}
};

// Ends a run normally (or with a chosen status) from deep inside it, for the
// analyses that finish the run themselves; main turns it into the exit code.
class RunFinished {
public:
    explicit RunFinished(int code) : code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};
