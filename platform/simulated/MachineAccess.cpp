/*
 * Keeps one machine for the process in a slot guarded by a mutex. The first request builds it and
 * later ones share it. Installing a machine replaces what the slot holds, while callers that
 * already took the earlier pointer keep the earlier machine alive.
 */
#include "platform/simulated/MachineAccess.h"

#include "sim/scenario/Scenario.h"
#include "sim/scenario/ScenarioError.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::simulated {
namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<sim::Machine> machine;
};

// Never destroyed: threads of the program may still use the machine while the process ends.
Slot& slot() {
    static Slot* instance = new Slot;
    return *instance;
}

std::shared_ptr<sim::Machine> machineFromEnvironment() {
    const char* scenario = std::getenv("SONOFLASH_MACHINE");
    if (!scenario || !*scenario)
        return sim::Machine::create();
    try {
        return sim::Scenario::load(QString::fromLocal8Bit(scenario));
    } catch (const sim::ScenarioError& e) {
        std::fprintf(stderr, "simulated machine: %s\n", e.what());
        // _Exit need not flush open streams, so the reason is pushed out first.
        std::fflush(stderr);
        std::_Exit(70);
    }
}

} // namespace

std::shared_ptr<sim::Machine> MachineAccess::current() {
    Slot& s = slot();
    // Held while the scenario loads, so racing first callers end up with one machine.
    std::lock_guard lock(s.mutex);
    if (!s.machine)
        s.machine = machineFromEnvironment();
    return s.machine;
}

void MachineAccess::install(std::shared_ptr<sim::Machine> machine) {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.machine = std::move(machine);
}

} // namespace platform::simulated
