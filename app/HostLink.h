#pragma once

#include "app/CommandFrameReader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <mutex>

class QLocalServer;
class QLocalSocket;

namespace app {

// The host's two channels, served on a thread of their own so that the host is answered
// whatever the update does on the controller's thread: commands come in on the command
// socket, batches of queued messages go out on the host's connection to the message server.
class HostLink : public QObject {
    Q_OBJECT

public:
    HostLink(const QString& commandServerName, const QString& messageServerName);
    // Closes both channels and stops the link's thread.
    ~HostLink() override;

    // Opens the channels, on the link's thread. Once the host can reach the program, it may ask
    // it to end and its messages flow, so what takes end requests from outside and what
    // redirects the standard streams are in place before.
    void start();

    // From any thread.
    void queueMessage(const QByteArray& message);
    // From any thread; the batch goes out on the link's thread.
    void sendPendingMessages();
    // From any thread: the program is asked to end from outside, and ends as on "abort". Once
    // the link has ended, by the host or by an earlier request, it changes nothing.
    void abortFromOutside();

signals:
    void startRequested();
    // Once: 0 for "close", -2 for "abort" or a lost host, -1 when the link cannot be made.
    // Nothing the host sends afterwards is obeyed.
    void endRequested(int returnCode);

private slots:
    void open();
    void shutDown();
    void sendPending();
    void onRuvoConnected();
    void onRuvoDisconnected();
    void onMessageFromRuvo();
    void onCommandSocketError();

private:
    void listenForHost();
    void connectToHost();
    void handleCommand(const QByteArray& command);
    void end(int returnCode);
    void fail(const QString& reason);

    QString commandServerName;
    QString messageServerName;
    QThread thread;
    // Stands in for wake-ups that Wine loses (PostedEventsTick.h); on the link's thread.
    QTimer postedEventsTick{this};
    QLocalSocket* commandSocket = nullptr;
    CommandFrameReader commandReader;
    bool commandConnectionMade = false;
    int connectAttempts = 0;
    QLocalServer* messageServer = nullptr;
    QLocalSocket* messageConnection = nullptr;
    bool ended = false;
    // A standard lock, which ThreadSanitizer sees.
    std::mutex mutex;
    QList<QByteArray> pendingMessages;
};

} // namespace app
