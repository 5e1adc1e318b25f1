#pragma once

#include "tools/hostlink/MessageBatchReader.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <memory>

// A local server name that no other test uses; kind tells them apart in a listing.
QString uniqueServerName(const char* kind);

// The host's side of the host link for tests: serves the command channel under a fresh name
// and connects to the program's message server.
class TestHost {
public:
    TestHost();

    const QString& commandServerName() const { return commandName; }
    const QString& messageServerName() const { return messageName; }

    // Waits for the program to connect to the command server.
    bool acceptCommandConnection(int timeoutMs = 10000);
    bool connectToMessages(int timeoutMs = 10000);
    void disconnectFromMessages();

    void sendCommand(const QByteArray& command);
    void sendRaw(const QByteArray& bytes);

    // Waits for the next whole batch on the message connection.
    bool nextBatch(QList<QByteArray>& batch, int timeoutMs = 10000);
    // Asks for the pending messages and waits for their batch.
    QList<QByteArray> requestMessages();
    // Polls until a message starting with the text has arrived; everything received so far.
    QList<QByteArray> pollUntil(const QByteArray& prefix, int timeoutMs = 10000);
    // Bytes received on the message connection that no batch has taken yet.
    QByteArray takeRawBytes(int count, int timeoutMs = 10000);

private:
    QString commandName;
    QString messageName;
    QLocalServer commandServer;
    QLocalSocket* commandConnection = nullptr;
    std::unique_ptr<QLocalSocket> messageSocket;
    MessageBatchReader batchReader;
};
