#pragma once

#include "app/CommandFrameReader.h"
#include "app/TargetDevice.h"
#include "system/ScopedComInitialization.h"

#include <QByteArray>
#include <QFutureSynchronizer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <list>
#include <memory>

class AudioFwController;
class DebugStream;
class DefaultEndpointKeeper;
class FirmwareUpdater;
class QCoreApplication;
class QLocalServer;
class QLocalSocket;
class ScopedAudioServiceStopper;
template <typename T> class QFutureWatcher;

// Owns one update run: the host link, the package, the audio service stop, the updaters and
// the report lines they turn into.
class FlashingController : public QObject {
    Q_OBJECT

public:
    FlashingController(QCoreApplication* parent, int vendorId,
                       const std::list<TargetDevice>& targets, const QString& firmwarePath,
                       const QString& commandServerName, const QString& messageServerName,
                       bool isAvnera);
    ~FlashingController() override;

    void queueMessage(const QByteArray& message);
    void sendPendingMessages();
    void handleCommand(const QByteArray& command);

signals:
    void finished(int returnCode);

public slots:
    void run();

private slots:
    void onDeviceDetectionFinished();
    void setProgressRange(int min, int max);
    void setProgressValue(int value);
    void onFlashingFinished();
    void onFlashingError(int code);
    void createAndStartUpdaters();
    void onRuvoConnected();
    void onRuvoDisconnected();
    void onMessageFromRuvo();

protected:
    // The updater for one target; a seam for tests, which drive the controller with
    // scripted updaters.
    virtual FirmwareUpdater* createUpdater(const TargetDevice& target);

private:
    void redirectStandardStreams();
    void listenForHost(const QString& messageServerName);
    void connectToHost(const QString& commandServerName);
    void reportRunRefused();
    void reportFinishedIfLast();
    TargetDevice senderTarget() const;
    void waitForServiceTasks();

    std::list<TargetDevice> targets;
    QString firmwarePath;
    bool isAvnera;
    AudioFwController* audioFw = nullptr;
    QHash<FirmwareUpdater*, TargetDevice> updaters;
    bool hadErrors = false;
    // The keeper needs COM on this thread, from before it is made until after it is gone.
    ScopedComInitialization comInitialization;
    std::unique_ptr<DefaultEndpointKeeper> endpointKeeper;
    std::unique_ptr<ScopedAudioServiceStopper> serviceStopper;
    // Pool tasks that use serviceStopper; the main thread waits for them before it touches it.
    QFutureSynchronizer<void> serviceTasks;
    QFutureWatcher<void>* restartWatcher = nullptr;
    QLocalSocket* commandSocket = nullptr;
    CommandFrameReader commandReader;
    QLocalServer* messageServer = nullptr;
    QLocalSocket* messageConnection = nullptr;
    QMutex mutex;
    QList<QByteArray> pendingMessages;
    std::unique_ptr<DebugStream> standardOutputRedirection;
    std::unique_ptr<DebugStream> standardErrorRedirection;
};
