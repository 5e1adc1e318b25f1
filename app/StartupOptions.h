#pragma once

#include "updater/FirmwareFamily.h"
#include "updater/TargetDevice.h"

#include <QString>
#include <QStringList>

#include <list>
#include <optional>

namespace app {

// The maker's USB vendor ID, the default of the vendor ID option.
inline constexpr char defaultVendorIdText[] = "0x3F2A";

// What start-up hands to the flashing controller.
struct StartupOptions {
    int vendorId = 0;
    std::list<updater::TargetDevice> targets;
    QString firmwarePath;
    QString commandServerName;
    QString messageServerName;
    const updater::FirmwareFamily* family = nullptr;
};

// Parses and checks the command line. Help and unknown options end the process through the
// parser (exit codes 0 and 1); an unusable command line yields nothing.
std::optional<StartupOptions> parseStartupOptions(const QStringList& arguments);

} // namespace app
