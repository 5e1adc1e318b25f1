#include "firmware/AudioFwController.h"

AudioFwController::AudioFwController(QObject* parent, quint16, bool)
    : QObject(parent) {}

bool AudioFwController::load(const QString&) {
    return false;
}

QByteArray AudioFwController::firmwareForRole(DeviceRole) const {
    return {};
}
