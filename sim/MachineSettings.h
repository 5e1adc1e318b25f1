#pragma once

#include "sim/EndpointSetup.h"
#include "sim/ProcessFacts.h"
#include "sim/ServiceSetup.h"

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
