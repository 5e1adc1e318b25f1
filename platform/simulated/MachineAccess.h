#pragma once

#include "sim/machine/Machine.h"

#include <memory>

namespace platform::simulated {

// The machine the platform layer runs on. It is built on first use (the program's start, see
// platform::startProcess) from the scenario named by SONOFLASH_MACHINE (a machine without
// devices when the variable is unset), unless a test installed one before. A scenario that
// cannot be used ends the process with exit code 70 and the reason on standard error.
class MachineAccess {
public:
    static std::shared_ptr<sim::Machine> current();
    static void install(std::shared_ptr<sim::Machine> machine);
};

} // namespace platform::simulated
