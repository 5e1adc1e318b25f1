/*
 * Replaces Qt's process-wide message handler with one that does nothing.
 */
#include "fuzz/QtMessages.h"

#include <QtGlobal>

void discardQtMessages() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
