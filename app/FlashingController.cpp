#include "app/FlashingController.h"

#include "app/DebugStream.h"
#include "app/FirmwareUpdater.h"
#include "app/MessageBatch.h"
#include "app/MessageConnectionAdmission.h"
#include "app/MessageHandler.h"
#include "avnera/AvneraFirmwareUpdater.h"
#include "conexant/ConexantFirmwareUpdater.h"
#include "firmware/AudioFwController.h"
#include "system/DefaultEndpointKeeper.h"
#include "system/ScopedAudioServiceStopper.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QtConcurrent>

#include <iostream>

namespace {

constexpr int runRefusedCode = 2;

// A line's text up to its first zero byte.
QByteArray messageText(const std::string& line) {
    return QByteArray(line.c_str());
}

} // namespace

FlashingController::FlashingController(QCoreApplication* parent, int vendorId,
                                       const std::list<TargetDevice>& targets,
                                       const QString& firmwarePath,
                                       const QString& commandServerName,
                                       const QString& messageServerName, bool isAvnera)
    : QObject(parent)
    , targets(targets)
    , firmwarePath(firmwarePath)
    , isAvnera(isAvnera) {
    if (!commandServerName.isEmpty())
        redirectStandardStreams();
    qInstallMessageHandler(messageHandler);
    audioFw = new AudioFwController(this, static_cast<quint16>(vendorId), isAvnera);
    listenForHost(messageServerName);
    connectToHost(commandServerName);
}

FlashingController::~FlashingController() {
    waitForServiceTasks();
    standardErrorRedirection.reset();
    standardOutputRedirection.reset();
}

void FlashingController::redirectStandardStreams() {
    standardOutputRedirection = std::make_unique<DebugStream>(
        std::cout, [this](const std::string& line) { queueMessage(messageText(line)); });
    standardErrorRedirection =
        std::make_unique<DebugStream>(std::cerr, [this](const std::string& line) {
            queueMessage("stderr: " + messageText(line));
        });
}

void FlashingController::listenForHost(const QString& messageServerName) {
    messageServer = new QLocalServer(this);
    // Open to every user, since the host may run as another user than an elevated program; who
    // may stay connected is checked per connection. Other users alone would shut out this
    // program's own user on Unix, where the owner's permission bits then deny it.
    messageServer->setSocketOptions(QLocalServer::WorldAccessOption);
    messageServer->listen(messageServerName);
    connect(messageServer, &QLocalServer::newConnection, this,
            &FlashingController::onRuvoConnected);
}

void FlashingController::connectToHost(const QString& commandServerName) {
    commandSocket = new QLocalSocket(this);
    connect(commandSocket, &QLocalSocket::readyRead, this, &FlashingController::onMessageFromRuvo);
    commandSocket->connectToServer(commandServerName, QIODevice::ReadWrite);
}

void FlashingController::queueMessage(const QByteArray& message) {
    QMutexLocker locker(&mutex);
    pendingMessages.append(message);
}

void FlashingController::sendPendingMessages() {
    if (messageConnection == nullptr)
        return;
    QList<QByteArray> messages;
    {
        QMutexLocker locker(&mutex);
        messages.swap(pendingMessages);
    }
    messageConnection->write(serializeMessageBatch(messages));
    messageConnection->flush();
}

void FlashingController::handleCommand(const QByteArray& command) {
    if (command == "close")
        emit finished(0);
    else if (command == "abort")
        emit finished(-2);
    else if (command == "start")
        run();
    else if (command == "pendingMessagesRequest")
        sendPendingMessages();
}

void FlashingController::run() {
    if (!audioFw->load(firmwarePath)) {
        reportRunRefused();
        return;
    }
    for (const TargetDevice& target : targets) {
        if (audioFw->firmwareForRole(target.role).isEmpty()) {
            reportRunRefused();
            return;
        }
    }
    onDeviceDetectionFinished();
}

void FlashingController::reportRunRefused() {
    std::cout << "Finished: Error: " << runRefusedCode << std::endl;
    sendPendingMessages();
}

void FlashingController::onDeviceDetectionFinished() {
    endpointKeeper = std::make_unique<DefaultEndpointKeeper>();
    waitForServiceTasks();
    serviceStopper = std::make_unique<ScopedAudioServiceStopper>();

    auto* stopWatcher = new QFutureWatcher<void>(this);
    connect(stopWatcher, &QFutureWatcher<void>::finished, this,
            &FlashingController::createAndStartUpdaters);
    connect(stopWatcher, &QFutureWatcher<void>::finished, stopWatcher, &QObject::deleteLater);
    const QFuture<void> stop =
        QtConcurrent::run([stopper = serviceStopper.get()] { stopper->stopService(); });
    serviceTasks.addFuture(stop);
    stopWatcher->setFuture(stop);
}

void FlashingController::createAndStartUpdaters() {
    for (const TargetDevice& target : targets) {
        FirmwareUpdater* updater = createUpdater(target);
        connect(updater, &FirmwareUpdater::progressRangeChanged, this,
                &FlashingController::setProgressRange);
        connect(updater, &FirmwareUpdater::progressValueChanged, this,
                &FlashingController::setProgressValue);
        connect(updater, &FirmwareUpdater::flashingError, this,
                &FlashingController::onFlashingError);
        connect(updater, &FirmwareUpdater::flashingFinished, this,
                &FlashingController::onFlashingFinished);
        updaters.insert(updater, target);
        updater->flashDevice();
    }
    restartWatcher = new QFutureWatcher<void>(this);
    const QFuture<void> restart = QtConcurrent::run([this] { serviceStopper.reset(); });
    serviceTasks.addFuture(restart);
    restartWatcher->setFuture(restart);
}

FirmwareUpdater* FlashingController::createUpdater(const TargetDevice& target) {
    if (isAvnera)
        return new AvneraFirmwareUpdater(this, target, audioFw->firmwareForRole(target.role));
    return new ConexantFirmwareUpdater(this, target, firmwarePath);
}

// Blocks until no pool task uses serviceStopper any more.
void FlashingController::waitForServiceTasks() {
    serviceTasks.waitForFinished();
    serviceTasks.clearFutures();
}

TargetDevice FlashingController::senderTarget() const {
    return updaters.value(static_cast<FirmwareUpdater*>(sender()));
}

void FlashingController::setProgressRange(int min, int max) {
    std::cout << "ProgressRange: " << senderTarget().pid << ' ' << min << ' ' << max << std::endl;
}

void FlashingController::setProgressValue(int value) {
    std::cout << "Progress: " << senderTarget().pid << ' ' << value << std::endl;
}

void FlashingController::onFlashingFinished() {
    updaters.remove(static_cast<FirmwareUpdater*>(sender()));
    reportFinishedIfLast();
}

void FlashingController::onFlashingError(int code) {
    hadErrors = true;
    const TargetDevice target = senderTarget();
    updaters.remove(static_cast<FirmwareUpdater*>(sender()));
    std::cerr << "FlashingError: " << target.pid << ' ' << code << std::endl;
    reportFinishedIfLast();
}

void FlashingController::reportFinishedIfLast() {
    if (updaters.isEmpty())
        std::cout << "Finished: " << (hadErrors ? "were some errors" : "success") << std::endl;
}

void FlashingController::onRuvoConnected() {
    QLocalSocket* connection = messageServer->nextPendingConnection();
    if (connection == nullptr || !admitMessageConnection(*connection, *commandSocket))
        return;
    messageConnection = connection;
    connect(connection, &QLocalSocket::disconnected, this, &FlashingController::onRuvoDisconnected);
    connect(connection, &QLocalSocket::disconnected, this, [this, connection] {
        connection->deleteLater();
        // A newer connection may have replaced this one already.
        if (messageConnection == connection)
            messageConnection = nullptr;
    });
    sendPendingMessages();
}

void FlashingController::onRuvoDisconnected() {}

void FlashingController::onMessageFromRuvo() {
    QByteArray command;
    while (commandReader.readNext(*commandSocket, command))
        handleCommand(command);
}
