#include "app/HostLink.h"

#include "app/MessageBatch.h"
#include "app/MessageConnectionAdmission.h"
#include "app/PostedEventsTick.h"
#include "platform/Extensions.h"
#include "platform/ThreadHandOver.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>

namespace app {

namespace {

// The host runs its command server before it starts the program; a few seconds cover a busy
// machine.
constexpr int connectAttemptLimit = 50;
constexpr int connectRetryMs = 100;

} // namespace

HostLink::HostLink(const QString& commandServerName, const QString& messageServerName)
    : commandServerName(commandServerName)
    , messageServerName(messageServerName) {
    moveToThread(&thread);
    // The sockets go on the link's own thread, as it ends: posted events may no longer be
    // delivered then, when the application object is already being destroyed.
    connect(&thread, &QThread::finished, this, &HostLink::shutDown, Qt::DirectConnection);
    thread.start();
}

void HostLink::start() {
    platform::handOver(this);
    QMetaObject::invokeMethod(this, &HostLink::open, Qt::QueuedConnection);
}

HostLink::~HostLink() {
    thread.quit();
    thread.wait();
    platform::takeOver(this);
}

void HostLink::open() {
    platform::takeOver(this);
    startPostedEventsTick(postedEventsTick);
    listenForHost();
    if (!ended)
        connectToHost();
}

void HostLink::shutDown() {
    ended = true;
    postedEventsTick.stop();
    delete commandSocket;
    commandSocket = nullptr;
    delete messageServer;
    messageServer = nullptr;
    messageConnection = nullptr;
    // The last of the link's thread; the destructor takes over.
    platform::handOver(this);
}

void HostLink::listenForHost() {
    messageServer = new QLocalServer(this);
    // Open to every user, since the host may run as another user than an elevated program; who
    // may stay connected is checked per connection. Other users alone would shut out this
    // program's own user on Unix, where the owner's permission bits then deny it.
    messageServer->setSocketOptions(QLocalServer::WorldAccessOption);
    connect(messageServer, &QLocalServer::newConnection, this, &HostLink::onRuvoConnected);
    if (!messageServer->listen(messageServerName))
        fail(QStringLiteral("Cannot listen as the message server \"%1\": %2")
                 .arg(messageServerName, messageServer->errorString()));
}

void HostLink::connectToHost() {
    commandSocket = new QLocalSocket(this);
    connect(commandSocket, &QLocalSocket::readyRead, this, &HostLink::onMessageFromRuvo);
    connect(commandSocket, &QLocalSocket::connected, this,
            [this] { commandConnectionMade = true; });
    connect(commandSocket, &QLocalSocket::disconnected, this, [this] {
        if (!commandConnectionMade || ended)
            return;
        qWarning("The host closed the command connection; ending as on \"abort\"");
        end(-2);
    });
    connect(commandSocket, &QLocalSocket::errorOccurred, this, &HostLink::onCommandSocketError);
    commandSocket->connectToServer(commandServerName, QIODevice::ReadWrite);
}

// Before the connection is made the host may still be setting up its server: try again for a
// while. After it is made, the disconnection ends the program.
void HostLink::onCommandSocketError() {
    if (commandConnectionMade || ended)
        return;
    if (++connectAttempts < connectAttemptLimit) {
        // The wait follows the machine's clock, like every other wait of the program.
        const int delayMs = int(connectRetryMs / platform::machineClockSpeed());
        QTimer::singleShot(delayMs, this, [this] {
            if (!ended)
                commandSocket->connectToServer(commandServerName, QIODevice::ReadWrite);
        });
        return;
    }
    fail(QStringLiteral("Cannot connect to the host's command server \"%1\": %2")
             .arg(commandServerName, commandSocket->errorString()));
}

// Nothing can drive the update without the link: the program ends with -1 and says why on
// the console, since the host cannot be told.
void HostLink::fail(const QString& reason) {
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    std::fflush(stderr);
    end(-1);
}

void HostLink::end(int returnCode) {
    ended = true;
    emit endRequested(returnCode);
}

void HostLink::queueMessage(const QByteArray& message) {
    std::lock_guard lock(mutex);
    pendingMessages.append(message);
}

void HostLink::sendPendingMessages() {
    QMetaObject::invokeMethod(this, &HostLink::sendPending, Qt::QueuedConnection);
}

void HostLink::sendPending() {
    if (messageConnection == nullptr)
        return;
    QList<QByteArray> messages;
    {
        std::lock_guard lock(mutex);
        messages.swap(pendingMessages);
    }
    messageConnection->write(serializeMessageBatch(messages));
    messageConnection->flush();
}

void HostLink::abortFromOutside() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (ended)
                return;
            qWarning("Asked to end from outside; ending as on \"abort\"");
            end(-2);
        },
        Qt::QueuedConnection);
}

void HostLink::handleCommand(const QByteArray& command) {
    if (command == "close")
        end(0);
    else if (command == "abort")
        end(-2);
    else if (command == "start")
        emit startRequested();
    else if (command == "pendingMessagesRequest")
        sendPending();
}

void HostLink::onRuvoConnected() {
    QLocalSocket* connection = messageServer->nextPendingConnection();
    if (connection == nullptr || !admitMessageConnection(*connection, *commandSocket))
        return;
    messageConnection = connection;
    connect(connection, &QLocalSocket::disconnected, this, &HostLink::onRuvoDisconnected);
    connect(connection, &QLocalSocket::disconnected, this, [this, connection] {
        connection->deleteLater();
        // A newer connection may have replaced this one already.
        if (messageConnection == connection)
            messageConnection = nullptr;
    });
    // The channel carries messages out only; whatever comes in is dropped, never kept.
    connect(connection, &QLocalSocket::readyRead, connection,
            [connection] { connection->skip(connection->bytesAvailable()); });
    sendPending();
}

void HostLink::onRuvoDisconnected() {}

void HostLink::onMessageFromRuvo() {
    QByteArray command;
    while (!ended) {
        switch (commandReader.readNext(*commandSocket, command)) {
        case CommandFrameReader::Frame::Command:
            handleCommand(command);
            break;
        case CommandFrameReader::Frame::Incomplete:
            return;
        case CommandFrameReader::Frame::Broken:
            // No later command can be told apart any more, "abort" among them.
            qWarning("The host sent a frame longer than any command; ending as on \"abort\"");
            end(-2);
            return;
        }
    }
}

} // namespace app
