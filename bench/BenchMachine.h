#pragma once

#include "platform/WindowsTypes.h"
#include "sim/Machine.h"

#include <memory>
#include <string>

// The machine of the benchmarks: one headset with an echo-register chip that does not echo,
// output and feature reports of `reportLength` bytes, installed for the platform layer.
namespace bench_machine {

constexpr DWORD reportLength = 65;

std::shared_ptr<sim::Machine> install();
// The path of the headset's HID collection.
std::wstring headsetPath(const sim::Machine& machine);
// The headset opened for overlapped I/O with the given access.
HANDLE openHeadset(const sim::Machine& machine, DWORD access);

} // namespace bench_machine
