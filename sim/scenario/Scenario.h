#pragma once

#include "sim/machine/Machine.h"

#include <QJsonObject>
#include <QString>

#include <memory>

namespace sim {

// Builds a machine from a scenario: a JSON file describing its clock, its system and its
// devices with their chips and faults (format in sim/README.md). Throws ScenarioError.
class Scenario {
public:
    static std::shared_ptr<Machine> load(const QString& path);
    // `folder` is where relative file names of the scenario are taken from.
    static std::shared_ptr<Machine> build(const QJsonObject& scenario, const QString& folder);

private:
    static MachineSettings readSettings(const QJsonObject& scenario, const QString& folder);
    static DeviceSetup readDevice(const QJsonObject& entry, int number);
    static Fault readFault(const QJsonObject& entry);
};

} // namespace sim
