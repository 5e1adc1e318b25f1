#pragma once

#include "system/ScopedComInitialization.h"
#include "updater/FirmwareFamily.h"
#include "updater/TargetDevice.h"

#include <QByteArray>
#include <QFutureSynchronizer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class QCoreApplication;

namespace firmware {
class AudioFwController;
}
namespace sysaudio {
class DefaultEndpointKeeper;
class ScopedAudioServiceStopper;
} // namespace sysaudio
namespace updater {
class FirmwareUpdater;
}

namespace app {

class DebugStream;
class HostLink;

// Owns one update run: the host link, the package, the audio service stop, the updaters and
// the report lines they turn into.
class FlashingController : public QObject {
    Q_OBJECT

public:
    FlashingController(QCoreApplication* parent, int vendorId,
                       const std::list<updater::TargetDevice>& targets, const QString& firmwarePath,
                       const QString& commandServerName, const QString& messageServerName,
                       const updater::FirmwareFamily& family);
    ~FlashingController() override;

    void queueMessage(const QByteArray& message);
    void sendPendingMessages();
    // From any thread: ends as on "abort" (SIGTERM, SIGINT, a console's close), unless the run
    // is ending already.
    void abortFromOutside();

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
    void onEndRequested(int returnCode);

protected:
    // The updater for one target; a seam for tests, which drive the controller with
    // scripted updaters.
    virtual updater::FirmwareUpdater* createUpdater(const updater::TargetDevice& target);

private:
    void acceptStart();
    void redirectStandardStreams();
    void reportRunRefused();
    QByteArray firmwareFor(const updater::TargetDevice& target) const;
    void retire(updater::FirmwareUpdater* updater);
    void abandonUpdaters();
    void reportFinishedIfLast();
    updater::TargetDevice senderTarget() const;
    QFuture<void> runServiceTask(std::function<void()> task);
    void waitForServiceTasks();
    void startServiceAgain();

    std::list<updater::TargetDevice> targets;
    QString firmwarePath;
    updater::FirmwareFamily family;
    firmware::AudioFwController* audioFw = nullptr;
    QHash<updater::FirmwareUpdater*, updater::TargetDevice> updaters;
    bool hadErrors = false;
    // From an accepted "start" until the last updater has ended: a second "start" is ignored.
    // Set by the host link's thread.
    std::atomic<bool> runInProgress{false};
    // While the updaters are created and started, the run lasts even when the map is empty.
    bool startingUpdaters = false;
    // Set by the host link's thread on "close", "abort" or a lost host: no new work is taken.
    std::atomic<bool> ending{false};
    // The updaters the host link's thread tells to abandon their preparations, guarded by
    // liveUpdatersLock: an updater leaves this set before it is deleted.
    std::mutex liveUpdatersLock;
    QSet<updater::FirmwareUpdater*> liveUpdaters;
    // The keeper needs COM on this thread, from before it is made until after it is gone.
    sysaudio::ScopedComInitialization comInitialization;
    std::unique_ptr<sysaudio::DefaultEndpointKeeper> endpointKeeper;
    // Held by the controller until the restart task takes it over; the task then owns it alone.
    std::shared_ptr<sysaudio::ScopedAudioServiceStopper> serviceStopper;
    // Pool tasks that use a stopper; the main thread waits for them before it makes another.
    QFutureSynchronizer<void> serviceTasks;
    std::unique_ptr<HostLink> hostLink;
    std::unique_ptr<DebugStream> standardOutputRedirection;
    std::unique_ptr<DebugStream> standardErrorRedirection;
};

} // namespace app
