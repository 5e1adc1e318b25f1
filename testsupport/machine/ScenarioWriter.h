#pragma once

#include "sim/machine/MachineSettings.h"
#include "testsupport/machine/ConexantChipSetup.h"
#include "testsupport/machine/DeviceEntry.h"
#include "testsupport/machine/MemorySetup.h"

#include <QJsonObject>

#include <vector>

namespace testsupport {

// Writes a machine's setup as a scenario (format in sim/README.md), for sim::Scenario to read
// back. The one place where test machines become JSON.
class ScenarioWriter {
public:
    static QJsonObject write(const sim::MachineSettings& settings,
                             const std::vector<DeviceEntry>& devices);
    static QJsonObject memory(const MemorySetup& setup);
    // The chip config of a Conexant chip, as DeviceEntry::chip takes it.
    static QJsonObject conexantChip(const ConexantChipSetup& setup);
};

} // namespace testsupport
