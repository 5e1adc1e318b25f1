#pragma once

// The reports of one chip: the HID interfaces it was opened with (interface 0 first), overlapped
// writes and reads of their reports with the device's patience, and the access lock that every
// transfer holds. Closes what the interfaces hold when it goes.

#include "cxaudio/core/CxHidInterface.h"
#include "cxaudio/transport/CxTransportParameters.h"
#include "platform/WindowsTypes.h"

#include <atomic>
#include <cstdint>

namespace cxaudio {

class ReportTransport {
public:
    static constexpr std::uint32_t interfaceSlots = 4;

    // Takes over the handles, event, mutex and path copy of `mainInterface`, which becomes
    // interface 0 with the device's flags.
    ReportTransport(const CxHidInterface& mainInterface, std::uint32_t deviceFlags);
    ReportTransport(const ReportTransport&) = delete;
    ReportTransport& operator=(const ReportTransport&) = delete;
    ~ReportTransport();

    const CxHidInterface& Main() const { return slots_[0]; }
    std::int32_t Info(std::uint32_t index, CxHidInterface* info) const;
    // Takes over what the record holds when it returns StatusOk.
    std::int32_t Add(const CxHidInterface& record);

    // From any thread: a write the device does not complete fails at its first time-out from
    // now on instead of being issued again.
    void StopReissuingWrites();

    // Sends one report through interface 0, pausing `pauseMs` after issuing it.
    std::int32_t Write(const BYTE* report, DWORD length, DWORD pauseMs, DWORD* written);
    // Reads input reports of an interface until one with `reportId` comes.
    std::int32_t Read(std::uint32_t interfaceIndex, BYTE reportId, BYTE* buffer, DWORD length,
                      DWORD* read);
    // One input report fetched over the control pipe.
    static std::int32_t GetInputReport(HANDLE handle, BYTE* buffer, DWORD length);

    // The device access lock around every transfer.
    std::int32_t Lock();
    std::int32_t Unlock();

private:
    enum class ReadOutcome { Received, Failed, Retry };

    ReadOutcome ReadOneReport(const CxHidInterface& slot, BYTE* buffer, DWORD length,
                              DWORD& received);

    CxHidInterface slots_[interfaceSlots];
    std::uint32_t used_ = 1;
    CxTransportParameters parameters_;
    std::atomic<bool> reissuesStopped_{false};
};

} // namespace cxaudio
