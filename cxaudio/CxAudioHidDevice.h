#pragma once

// The common part of every connected chip: its opened HID interfaces, its family's framing and
// memory layouts, the report transport, the access lock and the memory access. Counted by
// references: the last Release destroys it and closes what it holds.

#include "cxaudio/CxChipFamily.h"
#include "cxaudio/CxHidInterface.h"
#include "cxaudio/CxMemoryLayout.h"
#include "cxaudio/CxTransferResult.h"
#include "cxaudio/CxTransportParameters.h"
#include "cxaudio/MemoryReportFrame.h"
#include "platform/WindowsTypes.h"

#include <atomic>
#include <cstdint>

namespace cxaudio {

// Called after each chunk of a memory access with the bytes transferred so far; non-zero stops
// the access.
using CxTransferCallback = int (*)(void* context, std::uint32_t transferred,
                                   CxTransferResult* result);

// Memory access option: read back and compare what was written.
constexpr std::uint32_t memoryAccessVerify = 0x10;

class CxAudioHidDevice {
public:
    static constexpr std::uint32_t interfaceSlots = 4;

    // Takes over the handles, event, mutex and path copy of `mainInterface`, which becomes
    // interface 0 with the device's flags.
    CxAudioHidDevice(const CxChipFamily& family, std::uint32_t deviceFlags,
                     const CxHidInterface& mainInterface);
    CxAudioHidDevice(const CxAudioHidDevice&) = delete;
    CxAudioHidDevice& operator=(const CxAudioHidDevice&) = delete;

    long AddRef();
    long Release();

    std::int32_t GetDeviceInfo(CxHidInterface* info) const;
    std::int32_t GetInterfaceInfo(std::uint32_t index, CxHidInterface* info) const;
    // Takes over what the record holds when it returns StatusOk.
    std::int32_t AddInterface(const CxHidInterface& record);

    std::int32_t WriteOutputReport(const BYTE* report, DWORD length, DWORD* written);
    std::int32_t ReadInputReport(std::uint32_t interfaceIndex, BYTE reportId, BYTE* buffer,
                                 DWORD length, DWORD* read);
    std::int32_t ReadMainInputReport(BYTE reportId, BYTE* buffer, DWORD length, DWORD* read);
    // Over the control pipe, through any handle of the device.
    std::int32_t GetInputReport(HANDLE handle, BYTE* buffer, DWORD length);

    std::int32_t MemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                              std::uint32_t options, std::uint32_t address, std::uint32_t count,
                              BYTE* buffer, std::uint32_t bufferSize, CxTransferResult* result);
    // A null context keeps the stored one. Returns the previous function.
    CxTransferCallback SetTransferCallback(void* context, CxTransferCallback function);

protected:
    virtual ~CxAudioHidDevice();

    // The device access lock around every transfer.
    std::int32_t LockAccess();
    std::int32_t UnlockAccess();

    // Sends one report through interface 0, pausing `pauseMs` after issuing it.
    std::int32_t WriteReport(const BYTE* report, DWORD length, DWORD pauseMs, DWORD* written);

private:
    enum class ReadOutcome { Received, Failed, Retry };

    std::int32_t CheckMemoryAccess(std::uint32_t direction, std::uint32_t memoryType,
                                   std::uint32_t address, std::uint32_t count, const BYTE* buffer,
                                   std::uint32_t bufferSize) const;
    std::int32_t TransferMemory(std::uint32_t direction, std::uint32_t memoryType,
                                std::uint32_t options, std::uint32_t address, std::uint32_t count,
                                BYTE* buffer, std::uint32_t bufferSize, CxTransferResult& record);
    // Sends one chunk's report and takes the chip's answer when one follows.
    std::int32_t TransferChunk(const CxMemoryLayout& layout, const MemoryChunk& chunk, bool verify,
                               MemoryReport& answer);
    ReadOutcome ReadOneReport(const CxHidInterface& slot, BYTE* buffer, DWORD length,
                              DWORD& received);
    void CloseInterface(CxHidInterface& slot);

    std::atomic<long> referenceCount_{1};
    CxHidInterface interfaces_[interfaceSlots];
    std::uint32_t usedInterfaces_ = 0;
    CxMemoryLayout memoryLayouts_[memoryTypeCount] = {};
    // Null when the family has no memory access frames.
    CxMemoryLayout* memoryLayout_ = nullptr;
    CxChipFamily family_;
    CxTransportParameters transport_;
    void* callbackContext_ = nullptr;
    CxTransferCallback transferCallback_ = nullptr;
    std::int32_t deviceType_ = -1;
};

} // namespace cxaudio
