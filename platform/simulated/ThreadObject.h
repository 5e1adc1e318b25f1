#pragma once

#include "platform/simulated/KernelObject.h"

#include <optional>

namespace platform::simulated {

// A thread made by CreateThread, signalled once its function has returned, or one opened by
// its ID.
class ThreadObject : public Waitable {
public:
    explicit ThreadObject(DWORD id = 0)
        : id_(id) {}
    // With the kernel's lock held.
    DWORD id() const { return id_; }
    void setId(DWORD id) { id_ = id; }
    bool isSignaled(DWORD) const override { return exitCode_.has_value(); }
    bool acquire(DWORD) override { return false; }
    DWORD exitCode() const { return exitCode_.value_or(STILL_ACTIVE); }
    void finish(DWORD exitCode) { exitCode_ = exitCode; }

private:
    DWORD id_;
    std::optional<DWORD> exitCode_;
};

} // namespace platform::simulated
