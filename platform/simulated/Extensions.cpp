/*
 * Ties the program's start, end and clock speed to the current simulated machine; a std::exception
 * from writing the final state is printed to stderr and goes no further.
 */
#include "platform/Extensions.h"

#include "platform/simulated/MachineAccess.h"

#include <cstdio>
#include <exception>

namespace platform {

double machineClockSpeed() {
    return simulated::MachineAccess::current()->clock().speed();
}

void startProcess() {
    simulated::MachineAccess::current();
}

void endProcess() {
    try {
        simulated::MachineAccess::current()->writeFinalState();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "simulated machine: %s\n", e.what());
    }
}

} // namespace platform
