#pragma once

#include "firmware/FirmwareEntry.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QuaZip;

namespace firmware {

// The state of AudioFwController and the reading of a package.
class AudioFwControllerPrivate : public QObject {
    Q_OBJECT

public:
    AudioFwControllerPrivate(QObject* owner, quint16 vendorId, bool isAvnera);

    bool load(const QString& path);

    const quint16 vendorId;
    const bool isAvnera;
    QString firmwarePath;
    QMap<quint16, FirmwareEntry> images;
    QMap<int, quint16> roles;

private:
    bool loadPackage(const QString& path);
    bool loadPatchFile(const QString& path);
    QStringList imageEntryNames(QuaZip& archive) const;
    FirmwareEntry processEntry(QuaZip& archive, const QString& name) const;
    QByteArray readEntry(QuaZip& archive, const QString& name) const;
};

} // namespace firmware
