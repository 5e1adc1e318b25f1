/*
 * Collects items in `current` until the end marker, so a batch may span several calls.
 */
#include "tools/hostlink/MessageBatchReader.h"

#include <QDataStream>

#include <utility>

namespace {
// Two bytes: the newline and the literal's terminating zero.
const QByteArray batchEnd("\n", 2);
}

bool MessageBatchReader::readBatch(QIODevice& device, QList<QByteArray>& batch) {
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_5_4);
    for (;;) {
        in.startTransaction();
        QByteArray item;
        in >> item;
        // An incomplete item is rolled back, so a later call rereads it from its start.
        if (!in.commitTransaction())
            return false;
        if (item == batchEnd) {
            batch = std::exchange(current, {});
            return true;
        }
        current.append(item);
    }
}
