#pragma once

// One opened HID interface of a chip: its identity, its report sizes and capabilities, and the
// handles the transport uses. A device holds up to four of them.

#include "platform/WindowsTypes.h"

#include <cstddef>
#include <cstdint>

namespace cxaudio {

// The field order is the library's record layout; a fresh record is an empty slot.
struct CxHidInterface {
    // Chip family index; -1 for an empty slot.
    std::int32_t deviceType = -1;
    std::uint32_t flags = 0;
    // The interface's own copy of its device path.
    WCHAR* devicePath = nullptr;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // Report sizes in bytes, report ID included.
    std::uint16_t featureReportLength = 0;
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t linkCollectionNodes = 0;
    std::uint16_t inputButtonCaps = 0;
    std::uint16_t inputValueCaps = 0;
    std::uint16_t inputDataIndices = 0;
    std::uint16_t outputButtonCaps = 0;
    std::uint16_t outputValueCaps = 0;
    std::uint16_t outputDataIndices = 0;
    std::uint16_t featureButtonCaps = 0;
    std::uint16_t featureValueCaps = 0;
    std::uint16_t featureDataIndices = 0;
    // Opened without access rights, for the HID queries.
    HANDLE deviceHandle = INVALID_HANDLE_VALUE;
    HANDLE writeHandle = INVALID_HANDLE_VALUE;
    HANDLE readHandle = INVALID_HANDLE_VALUE;
    // Manual-reset, for every overlapped write and read.
    HANDLE event = nullptr;
    // The device access lock; interface 0 only.
    HANDLE mutex = nullptr;
};

#if defined(_WIN32) && !defined(_WIN64)
// The library's record layout, on the 32-bit Windows the program is built for.
static_assert(sizeof(CxHidInterface) == 68);
static_assert(offsetof(CxHidInterface, vendorId) == 12);
static_assert(offsetof(CxHidInterface, featureReportLength) == 22);
static_assert(offsetof(CxHidInterface, linkCollectionNodes) == 28);
static_assert(offsetof(CxHidInterface, deviceHandle) == 48);
static_assert(offsetof(CxHidInterface, mutex) == 64);
#endif

} // namespace cxaudio
