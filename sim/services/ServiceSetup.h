#pragma once

#include "sim/services/ServiceFault.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The states of a service, with the system's values.
enum class ServiceState : std::uint32_t { Stopped = 1, StartPending, StopPending, Running };

// One service of the machine's service control manager and how it behaves.
struct ServiceSetup {
    // A transition the service starts but never finishes.
    enum class Hang { None, Stop, Start };

    std::wstring name;
    std::wstring displayName;
    // A pending state at the start ends after stopUs or startUs of machine time.
    ServiceState state = ServiceState::Running;
    // How long stopping and starting stay pending; 0: done within the call.
    std::int64_t stopUs = 0;
    std::int64_t startUs = 0;
    // The wait hint reported while pending.
    std::uint32_t waitHintMs = 1000;
    // While pending the check point grows by one this often; 0: it stays at 1.
    std::int64_t checkPointUs = 0;
    Hang hangs = Hang::None;
    std::uint32_t exitCode = 0;
    std::vector<std::wstring> dependsOn;
    std::vector<ServiceFault> faults;
};

// The service control manager's part of a machine.
struct ServicesSetup {
    // The program runs with administrator rights; without them the manager cannot be opened
    // with all access.
    bool elevated = true;
    std::vector<ServiceSetup> services;
};

} // namespace sim
