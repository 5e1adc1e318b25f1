#pragma once

#include "platform/WindowsTypes.h"
#include "sim/Machine.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

// Machines for the platform layer's tests, described as scenarios and installed as the
// machine the platform runs on.
namespace simulated_pc {

// A headset on a machine whose clock runs `clockSpeed` times faster than real time: vendor
// 0x3F2A, product 0x0A4F, interface 3 with one consumer-control collection (input 33, output
// 37, feature 9 bytes), an echo-register chip; `deviceFields` (JSON members) are added to the
// device's entry or replace its own.
std::shared_ptr<sim::Machine> installHeadset(const QByteArray& deviceFields = {},
                                             double clockSpeed = 1000);
std::shared_ptr<sim::Machine> installScenario(const QByteArray& json);

// The HID interface paths of the machine, in the order of its tree.
std::vector<std::wstring> hidPaths(const sim::Machine& machine);

// The first HID collection of the machine opened for reading and writing.
HANDLE openHeadset(bool overlapped = true);

} // namespace simulated_pc
