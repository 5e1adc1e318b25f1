#pragma once

// The verify-only pass of ApplyPatch: reads each record's range back from a device's memory
// and compares it with the record. Mismatches are counted and listed in the pass's result
// record (as many as it has entries); a later record that finds the right byte at a listed
// address takes it off the list again, and mismatches of protected bytes are only logged.

#include "cxaudio/s37/S37DeviceStep.h"

#include <cstdint>

namespace cxaudio {

class S37VerifyStep : public S37DeviceStep {
public:
    S37VerifyStep(ICxAudioHidDev& device, std::uint32_t memoryType, std::uint32_t options,
                  const IgnoreRanges& ranges, CxTransferResult& total, PatchProgress& progress);

    std::int32_t Process(const S37Record& record) override;
    // StatusVerificationFailed while any mismatch is left.
    std::int32_t Finish() override;

private:
    void Compare(std::uint32_t address, std::uint8_t expected, std::uint8_t found, bool protect);
    void Correct(std::uint32_t address);
    void List(std::uint32_t address, std::uint8_t expected, std::uint8_t found);

    std::uint32_t listed_ = 0;
};

} // namespace cxaudio
