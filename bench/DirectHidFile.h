#pragma once

// The simulated machine's first HID device opened straight through the platform layer, for
// benchmarks that compare the library with the bare reports, and a stopwatch for them.

#include "platform/WindowsTypes.h"
#include "sim/machine/Machine.h"

#include <chrono>

class DirectHidFile {
public:
    explicit DirectHidFile(const sim::Machine& machine);
    ~DirectHidFile();
    DirectHidFile(const DirectHidFile&) = delete;
    DirectHidFile& operator=(const DirectHidFile&) = delete;

    bool usable() const { return file_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return file_; }
    // One overlapped write or read, waited for.
    bool transfer(bool write, BYTE* bytes, DWORD length);

private:
    const HANDLE file_;
    const HANDLE event_;
};

template <class Call> double secondsOf(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
