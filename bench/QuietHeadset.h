#pragma once

#include "platform/WindowsTypes.h"
#include "sim/machine/Machine.h"

#include <memory>

// The device of the benchmarks: a headset whose echo-register chip does not echo, with output
// and feature reports of `reportLength` bytes.
constexpr DWORD reportLength = 65;

// A machine with that headset alone, its clock in real time, installed for the platform layer.
std::shared_ptr<sim::Machine> installQuietHeadset();
