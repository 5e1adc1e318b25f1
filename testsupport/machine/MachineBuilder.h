#pragma once

#include "sim/machine/Machine.h"
#include "sim/machine/MachineSettings.h"
#include "testsupport/machine/DeviceEntry.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A simulated machine described with the scenario's setup structures. It is made the way a
// scenario file is read, so that a test machine and the `sonoflash` process's machine follow
// the same rules (defaults, ports, endpoint IDs, chips from their configs).
class MachineBuilder {
public:
    // Machine time runs `clockSpeed` times faster than real time.
    explicit MachineBuilder(double clockSpeed = 1000);

    sim::MachineSettings& settings() { return settings_; }
    // Adds a device; the reference stays valid until the next one is added.
    DeviceEntry& add(DeviceEntry device);
    // The device added under that name; throws std::out_of_range when there is none.
    DeviceEntry& device(const std::string& name);
    sim::ServiceSetup& addService(sim::ServiceSetup service);
    sim::EndpointSetup& addEndpoint(sim::EndpointSetup endpoint);

    QJsonObject scenario() const;
    std::shared_ptr<sim::Machine> build() const;
    // Builds the machine and installs it as the one the platform layer runs on.
    std::shared_ptr<sim::Machine> install() const;
    // The scenario file for a `sonoflash` process; a state file is taken from its folder.
    bool writeScenario(const QString& path) const;

private:
    sim::MachineSettings settings_;
    std::vector<DeviceEntry> devices_;
};

} // namespace testsupport
