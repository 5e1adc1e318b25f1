#pragma once

#include <QByteArray>
#include <QList>

class QIODevice;

// Reads message batches off the message connection as they arrive; the messages of a batch
// are handed out once its end marker has arrived.
class MessageBatchReader {
public:
    // True and the batch's messages when a whole batch was available.
    bool readBatch(QIODevice& device, QList<QByteArray>& batch);

private:
    QList<QByteArray> current;
};
