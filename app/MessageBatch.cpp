/*
 * Packs messages into one buffer through a QDataStream whose format version is pinned, so another
 * Qt release writes identical bytes.
 */
#include "app/MessageBatch.h"

#include <QDataStream>

namespace app {

QByteArray serializeMessageBatch(const QList<QByteArray>& messages) {
    QByteArray batch;
    QDataStream out(&batch, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    for (const QByteArray& message : messages)
        out << message;
    out << "\n";
    return batch;
}

} // namespace app
