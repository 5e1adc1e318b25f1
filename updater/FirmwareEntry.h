#pragma once

#include <QByteArray>
#include <QString>

namespace updater {

// One image of the package. An empty entry (no data, PID 0, role 0) stands for an image that
// could not be read or identified.
struct FirmwareEntry {
    QByteArray data;
    QString version;
    quint16 pid = 0;
    int role = 0;
};

} // namespace updater
