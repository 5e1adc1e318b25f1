#pragma once

#include <QByteArray>
#include <QList>

namespace app {

// One batch for the message connection: every message as a serialised byte array, oldest
// first, then the batch end (the text "\n" serialised as a zero-terminated string).
QByteArray serializeMessageBatch(const QList<QByteArray>& messages);

} // namespace app
