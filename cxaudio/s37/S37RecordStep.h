#pragma once

// What a write or verify pass does with each data record once the record loop has read and
// counted it: write it to a device's memory, or read it back and compare.

#include "cxaudio/s37/S37Record.h"

#include <cstdint>

namespace cxaudio {

class S37RecordStep {
public:
    virtual ~S37RecordStep() = default;
    // Anything but StatusOk ends the pass with that status.
    virtual std::int32_t Process(const S37Record& record) = 0;
    // After the last record of a pass that read the source whole: the pass's own verdict.
    virtual std::int32_t Finish() { return 0; }
};

} // namespace cxaudio
