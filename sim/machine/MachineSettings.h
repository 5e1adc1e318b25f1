#pragma once

#include "sim/audio/EndpointSetup.h"
#include "sim/machine/ProcessFacts.h"
#include "sim/services/ServiceSetup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct MachineSettings {
    // Machine time runs this many times faster than real time.
    double clockSpeed = 1.0;
    std::uint32_t tickCountAtStart = 0;
    ProcessFacts process;
    // Where the final state goes when the program ends; empty: nowhere.
    std::string stateFile;
    ServicesSetup services;
    std::vector<EndpointSetup> endpoints;
};

} // namespace sim
