/*
 * Leaves ownership to the QObject parent, if any; abandon() does nothing here.
 */
#include "app/FirmwareUpdater.h"

FirmwareUpdater::FirmwareUpdater(QObject* parent)
    : QObject(parent) {}

void FirmwareUpdater::abandon() {}
