#pragma once

#include "detect/DeviceInstance.h"
#include "platform/WindowsTypes.h"
#include "sim/Machine.h"

#include <QByteArray>

#include <initializer_list>
#include <memory>
#include <string>

// Machines for the detector's tests: headsets given as scenario entries, on a clock 1000 times
// faster than real time unless said otherwise, installed as the machine the platform runs on.
namespace detector_machine {

// A headset named `name` with one HID collection and a USB serial number of its own;
// `fields` (JSON members) are added to its entry or replace its own.
QByteArray headset(const char* name, int vendorId, int productId, const QByteArray& fields = {});
std::shared_ptr<sim::Machine> install(std::initializer_list<QByteArray> devices,
                                      double clockSpeed = 1000);

// The HID interface path of the named device's first collection, as the setup API lists it.
std::wstring hidPath(const sim::Machine& machine, int vendorId, int productId);
// Whether a HID handle still answers.
bool handleUsable(HANDLE handle);
// "170d:0100": an instance's vendor and product ID.
std::string idText(const DeviceInstance& instance);

} // namespace detector_machine
