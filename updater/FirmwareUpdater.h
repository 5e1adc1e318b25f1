#pragma once

#include <QObject>

namespace updater {

// One chip family's way of updating one target. The controller connects the signals, then
// calls flashDevice() once; the end of the work is flashingFinished() or flashingError(code).
class FirmwareUpdater : public QObject {
    Q_OBJECT

public:
    explicit FirmwareUpdater(QObject* parent);

    // From any thread, when the program is ending: preparations (retries, waiting for the
    // device) stop as soon as they can; a chip being written is still finished.
    virtual void abandon();

signals:
    void flashingStarted();
    void flashingError(int code);
    void flashingFinished();
    void progressRangeChanged(int min, int max);
    void progressValueChanged(int value);

public slots:
    virtual void flashDevice() = 0;
};

} // namespace updater
