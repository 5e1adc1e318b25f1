#pragma once

#include "avnera/ChipParameters.h"

#include <cstdint>
#include <span>

namespace hid {
class FeatureReportDevice;
} // namespace hid

namespace avnera {

// The register protocol of Avnera chips over HID feature reports. Every call waits for its
// request to complete; a failed request is reported through the result, and a failed report
// leaves the system's error code as the thread's last error.

inline constexpr std::uint8_t commandReportId = 0xFF;
inline constexpr std::uint8_t dataReportId = 0xE4;
inline constexpr std::uint8_t exitRunningApplicationsCode = 0x0A;
inline constexpr std::uint8_t resetCode = 0x05;
inline constexpr std::size_t maxPacketDataSize = 256;
// Download RAM ends here; a download may use what lies between the buffer and this address.
inline constexpr std::uint16_t downloadRamEnd = 0xEEFF;

bool sendShortCommand(hid::FeatureReportDevice& device, std::uint8_t code);
// Writes 1, 2, 4 or 7 bytes; other lengths are refused.
bool writeMemory(hid::FeatureReportDevice& device, std::uint16_t address,
                 std::span<const std::uint8_t> data);
bool readMemoryByte(hid::FeatureReportDevice& device, std::uint16_t address, int& value);
bool sendCommit(hid::FeatureReportDevice& device);
bool sendErase(hid::FeatureReportDevice& device);
// Sends up to 256 image bytes at the given offset of the current download unit.
bool sendDataPacket(hid::FeatureReportDevice& device, std::uint16_t offset,
                    std::span<const std::uint8_t> bytes);
// 12 or 13, or 0 when the chip is not identified.
int readChipId(hid::FeatureReportDevice& device);
// The major revision register, or 0 when it cannot be read.
int readChipRevision(hid::FeatureReportDevice& device);
bool lookupChipParameters(int chipId, int revision, std::uint16_t& parameterBlockAddress,
                          std::uint16_t& downloadBufferAddress);

} // namespace avnera
