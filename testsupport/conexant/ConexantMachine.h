#pragma once

#include "cxaudio/core/CxHidInterface.h"
#include "sim/machine/Machine.h"
#include "testsupport/machine/DeviceEntry.h"

#include <QJsonObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Simulated machines with devices that present themselves as Conexant chips do: one
// consumer-control collection whose report lengths tell the chip family, and the family's
// signature in indexed string 41.
namespace conexant_machine {

struct HidDevice {
    const char* name = "headset";
    std::uint16_t vendorId = 0x3F2A;
    std::uint16_t productId = 0x0A4F;
    std::uint16_t inputReportLength = 33;
    std::uint16_t outputReportLength = 37;
    // Null: the device has no string 41.
    const char* signature = "CHAN_2070x";
    // The chip's config; empty: an echo-register chip.
    QJsonObject chip = {};
};

// The device as the machine builder takes it.
testsupport::DeviceEntry deviceEntry(const HidDevice& device);
// A machine whose clock runs `clockSpeed` times faster than real time, with these devices.
std::shared_ptr<sim::Machine> install(const std::vector<HidDevice>& devices,
                                      double clockSpeed = 1000);

// The interface at `path` opened as the device search opens the one it identified, recorded as
// a device of `deviceType` with these report lengths.
cxaudio::CxHidInterface openedInterface(const std::wstring& path, std::int32_t deviceType,
                                        std::uint16_t inputReportLength,
                                        std::uint16_t outputReportLength);

} // namespace conexant_machine
