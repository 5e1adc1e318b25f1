#pragma once

// The write pass of ApplyPatch: writes each record into a device's memory, verified when the
// pass also verifies, leaving protected bytes as they are, and adds what each write did to the
// pass's result record.

#include "cxaudio/s37/S37DeviceStep.h"

#include <cstdint>

namespace cxaudio {

class S37WriteStep : public S37DeviceStep {
public:
    using S37DeviceStep::S37DeviceStep;

    std::int32_t Process(const S37Record& record) override;

private:
    std::int32_t WriteByteByByte(const S37Record& record);
    std::int32_t Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t count);
};

} // namespace cxaudio
