#pragma once

#include "sim/Machine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

// A machine with one headset holding a simulated Avnera chip, for tests that talk to the chip
// through the platform layer.
namespace avnera_headset {

constexpr std::uint16_t vendorId = 0x3F2A;
constexpr std::uint16_t productId = 0x0A4F;
constexpr std::uint16_t bootloaderVendorId = 0x170D;

// Installs the machine for the platform layer, its clock running `clockSpeed` times faster than
// real time. The headset is vendorId:productId with interface 3 carrying 263-byte feature
// reports; its chip config is {"kind": "avnera"} with `chipFields` (JSON members) added.
std::shared_ptr<sim::Machine> install(const QByteArray& chipFields = {}, double clockSpeed = 1000);
// The HID path of the device with these IDs, waiting up to 5 s of machine time for it to
// arrive; empty when it does not.
std::wstring waitForPath(const sim::Machine& machine, std::uint16_t vendor, std::uint16_t product);
// The headset's chip state (mode, memory, log, ...) and violations from the final state.
QJsonObject chipState(const sim::Machine& machine);
QStringList violations(const sim::Machine& machine);
// What the chip did, line by line, and its non-volatile memory in hexadecimal.
QStringList chipLog(const sim::Machine& machine);
QString memoryHex(const sim::Machine& machine);

} // namespace avnera_headset
