#pragma once

#include "sim/audio/AudioEndpoints.h"
#include "sim/devices/DeviceList.h"
#include "sim/machine/Clock.h"
#include "sim/machine/MachineWorker.h"
#include "sim/services/ServiceManager.h"

#include <QJsonObject>

#include <string>

namespace sim {

// What a machine looks like in the end, for the tests and tools that check a run: per device
// its identity, place, whether it is plugged, the reports its chip handled, violations, safe
// removals and the chip's state; the services and the audio endpoints.
class FinalStateWriter {
public:
    // `stateFile` empty: write() writes nothing.
    FinalStateWriter(std::string stateFile, const Clock& clock, const DeviceList& devices,
                     MachineWorker& worker, const ServiceManager& services,
                     const AudioEndpoints& audio);

    // Chips are asked on the worker, between their requests; so never from the worker itself.
    QJsonObject state() const;
    // Throws std::runtime_error when the file cannot be written.
    void write() const;

private:
    const std::string stateFile_;
    const Clock& clock_;
    const DeviceList& devices_;
    MachineWorker& worker_;
    const ServiceManager& services_;
    const AudioEndpoints& audio_;
};

} // namespace sim
