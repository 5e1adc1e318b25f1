/*
 * Builds the simulated PC from its settings, joins its parts by reference and takes them down
 * again. The bus passes news of handled reports to plug and play, which in turn drives the bus,
 * the device tree and the audio endpoints. Teardown stops the threads in order of dependence,
 * before the members go.
 */
#include "sim/machine/Machine.h"

#include "sim/machine/DestructionThread.h"

namespace sim {

Machine::Machine(MachineSettings settings)
    : settings_(std::move(settings))
    , clock_(settings_.clockSpeed, settings_.tickCountAtStart)
    , services_(clock_, settings_.services)
    , audio_(settings_.endpoints)
    , worker_(clock_, MachineWorker::Hold::untilDone)
    , bus_(clock_, devices_, worker_,
           [this](Device& device, Completions& completions) {
               // Reaches plug and play through the machine because it is constructed after the
               // bus.
               plugAndPlay_.reportHandledLocked(device, completions);
           })
    , plugAndPlay_(clock_, devices_, bus_, worker_, audio_)
    , finalState_(settings_.stateFile, clock_, devices_, worker_, services_, audio_) {}

std::shared_ptr<Machine> Machine::create(MachineSettings settings) {
    return {new Machine(std::move(settings)), [](Machine* machine) {
                if (machine->isOwnThread())
                    DestructionThread::hand([machine] { delete machine; });
                else
                    delete machine;
            }};
}

Machine::~Machine() {
    // A removal in progress may still use the worker; the worker gives plug and play news.
    plugAndPlay_.stopRequestingRemovals();
    worker_.stop();
    plugAndPlay_.stopAnnouncing();
}

bool Machine::isOwnThread() const {
    return worker_.isCurrentThread() || plugAndPlay_.isOwnThread();
}

} // namespace sim
