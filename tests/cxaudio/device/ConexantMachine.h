#pragma once

#include "sim/Machine.h"

#include <QByteArray>

#include <memory>

// Simulated machines with devices that present themselves as Conexant chips do: one
// consumer-control collection whose report lengths tell the chip family, and the family's
// signature in indexed string 41.
namespace conexant_machine {

struct HidDevice {
    const char* name = "headset";
    int vendorId = 0x3F2A;
    int productId = 0x0A4F;
    int inputReportLength = 33;
    int outputReportLength = 37;
    // Null: the device has no string 41.
    const char* signature = "CHAN_2070x";
    // JSON members added to the device's entry or replacing its own.
    QByteArray fields = {};
};

// The device's scenario entry.
QByteArray deviceEntry(const HidDevice& device);
// A machine whose clock runs `clockSpeed` times faster than real time, with these entries.
std::shared_ptr<sim::Machine> install(const QByteArray& deviceEntries, double clockSpeed = 1000);

} // namespace conexant_machine
