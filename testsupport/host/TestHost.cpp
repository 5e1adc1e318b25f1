/*
 * Plays the host's end of two local connections: commands go out on one that the program opens to
 * this object, and message batches come back on one that this object opens to the program. A test
 * accepts the command connection before it sends, and connects to the messages before it reads a
 * batch. The waits go through waitUntil with a time limit.
 */
#include "testsupport/host/TestHost.h"

#include "testsupport/qt/EventLoop.h"
#include "tools/hostlink/CommandFrame.h"

#include <QUuid>

QString uniqueServerName(const char* kind) {
    return QStringLiteral("sonoflash-test-%1-%2")
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12), kind);
}

TestHost::TestHost()
    : commandName(uniqueServerName("commands"))
    , messageName(uniqueServerName("messages")) {
    // Listening from construction lets the program connect before the test starts to wait for it.
    commandServer.listen(commandName);
}

bool TestHost::acceptCommandConnection(int timeoutMs) {
    if (!waitUntil([this] { return commandServer.hasPendingConnections(); }, timeoutMs))
        return false;
    // The server keeps ownership of the socket, so the plain pointer is not deleted here.
    commandConnection = commandServer.nextPendingConnection();
    return true;
}

bool TestHost::connectToMessages(int timeoutMs) {
    messageSocket = std::make_unique<QLocalSocket>();
    // A fresh reader, so that nothing left from an earlier connection mixes with the new one's
    // bytes.
    batchReader = MessageBatchReader();
    messageSocket->connectToServer(messageName, QIODevice::ReadOnly);
    return messageSocket->waitForConnected(timeoutMs);
}

void TestHost::disconnectFromMessages() {
    messageSocket->disconnectFromServer();
    messageSocket.reset();
}

void TestHost::sendCommand(const QByteArray& command) {
    sendRaw(encodeCommand(command));
}

void TestHost::sendRaw(const QByteArray& bytes) {
    commandConnection->write(bytes);
    commandConnection->flush();
}

bool TestHost::nextBatch(QList<QByteArray>& batch, int timeoutMs) {
    return waitUntil([&] { return batchReader.readBatch(*messageSocket, batch); }, timeoutMs);
}

QList<QByteArray> TestHost::requestMessages() {
    sendCommand("pendingMessagesRequest");
    QList<QByteArray> batch;
    // The result is dropped: a timeout shows to the caller only through the batch returned.
    nextBatch(batch);
    return batch;
}

QList<QByteArray> TestHost::pollUntil(const QByteArray& prefix, int timeoutMs) {
    QList<QByteArray> received;
    waitUntil(
        [&] {
            // Each check sends a new request, and batches add up, so messages before the match are
            // returned as well.
            received += requestMessages();
            for (const QByteArray& message : received) {
                if (message.startsWith(prefix))
                    return true;
            }
            return false;
        },
        timeoutMs);
    // Reached on a timeout too; the caller checks whether the message is there.
    return received;
}

QByteArray TestHost::takeRawBytes(int count, int timeoutMs) {
    waitUntil([&] { return messageSocket->bytesAvailable() >= count; }, timeoutMs);
    // After a timeout this returns the fewer bytes that have arrived.
    return messageSocket->read(count);
}
