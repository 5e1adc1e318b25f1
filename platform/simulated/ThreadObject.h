#pragma once

#include "platform/simulated/KernelObject.h"

#include <optional>

namespace platform::simulated {

// A thread made by CreateThread: signalled once its function has returned.
class ThreadObject : public Waitable {
public:
    bool isSignaled(DWORD) const override { return exitCode_.has_value(); }
    bool acquire(DWORD) override { return false; }
    DWORD exitCode() const { return exitCode_.value_or(STILL_ACTIVE); }
    void finish(DWORD exitCode) { exitCode_ = exitCode; }

private:
    std::optional<DWORD> exitCode_;
};

} // namespace platform::simulated
