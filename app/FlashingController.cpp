#include "app/FlashingController.h"

#include "app/DebugStream.h"
#include "app/HostLink.h"
#include "app/MessageHandler.h"
#include "firmware/AudioFwController.h"
#include "system/DefaultEndpointKeeper.h"
#include "system/ScopedAudioServiceStopper.h"
#include "updater/FirmwareUpdater.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <iostream>
#include <mutex>

namespace app {

namespace {

constexpr int runRefusedCode = 2;

// A line's text up to its first zero byte.
QByteArray messageText(const std::string& line) {
    return QByteArray(line.c_str());
}

// Qt's pool hands a task over through locks that ThreadSanitizer cannot see. This one is held
// while Qt copies a task in, and passed by the task before it runs and as it ends, and by the
// controller's thread once the task has ended: each side sees what the other did before.
std::mutex serviceTaskHandOver;

void passServiceTaskHandOver() {
    std::lock_guard passing(serviceTaskHandOver);
}

} // namespace

FlashingController::FlashingController(QCoreApplication* parent, int vendorId,
                                       const std::list<updater::TargetDevice>& targets,
                                       const QString& firmwarePath,
                                       const QString& commandServerName,
                                       const QString& messageServerName,
                                       const updater::FirmwareFamily& family)
    : QObject(parent)
    , targets(targets)
    , firmwarePath(firmwarePath)
    , family(family) {
    hostLink = std::make_unique<HostLink>(commandServerName, messageServerName);
    // Decided on the link's thread as the "start" arrives: this thread may be inside a Conexant
    // update, and a "start" taken only after it would run a second update.
    connect(
        hostLink.get(), &HostLink::startRequested, hostLink.get(), [this] { acceptStart(); },
        Qt::DirectConnection);
    connect(hostLink.get(), &HostLink::endRequested, this, &FlashingController::onEndRequested);
    // At once, on the link's thread: this thread may be inside an updater's retries.
    connect(
        hostLink.get(), &HostLink::endRequested, hostLink.get(), [this] { abandonUpdaters(); },
        Qt::DirectConnection);
    if (!commandServerName.isEmpty())
        redirectStandardStreams();
    qInstallMessageHandler(messageHandler);
    audioFw = new firmware::AudioFwController(this, static_cast<quint16>(vendorId), family.load);
    hostLink->start();
}

// Leaves the PC as it was found: every chip being written is finished first, then the audio
// service runs again and the default endpoints come back, and only then do the redirections
// end, once no thread of the program writes any more.
FlashingController::~FlashingController() {
    {
        std::lock_guard guard(liveUpdatersLock);
        liveUpdaters.clear();
    }
    qDeleteAll(findChildren<updater::FirmwareUpdater*>(QString(), Qt::FindDirectChildrenOnly));
    waitForServiceTasks();
    serviceStopper.reset();
    endpointKeeper.reset();
    if (standardErrorRedirection)
        DebugStream::retire(std::move(standardErrorRedirection));
    if (standardOutputRedirection)
        DebugStream::retire(std::move(standardOutputRedirection));
    hostLink.reset();
}

void FlashingController::redirectStandardStreams() {
    standardOutputRedirection = std::make_unique<DebugStream>(
        std::cout, [this](const std::string& line) { queueMessage(messageText(line)); });
    standardErrorRedirection =
        std::make_unique<DebugStream>(std::cerr, [this](const std::string& line) {
            queueMessage("stderr: " + messageText(line));
        });
}

void FlashingController::queueMessage(const QByteArray& message) {
    hostLink->queueMessage(message);
}

void FlashingController::sendPendingMessages() {
    hostLink->sendPendingMessages();
}

void FlashingController::abortFromOutside() {
    hostLink->abortFromOutside();
}

void FlashingController::abandonUpdaters() {
    ending = true;
    std::lock_guard guard(liveUpdatersLock);
    for (updater::FirmwareUpdater* updater : liveUpdaters)
        updater->abandon();
}

void FlashingController::onEndRequested(int returnCode) {
    emit finished(returnCode);
}

// On the link's thread.
void FlashingController::acceptStart() {
    if (ending)
        return;
    if (runInProgress.exchange(true)) {
        qWarning("An update is in progress; \"start\" ignored");
        return;
    }
    QMetaObject::invokeMethod(this, &FlashingController::run, Qt::QueuedConnection);
}

void FlashingController::run() {
    if (ending)
        return;
    if (!audioFw->load(firmwarePath)) {
        reportRunRefused();
        return;
    }
    for (const updater::TargetDevice& target : targets) {
        if (firmwareFor(target).isEmpty()) {
            qWarning("The firmware file holds no image for the device of product ID 0x%04X",
                     target.pid);
            reportRunRefused();
            return;
        }
    }
    onDeviceDetectionFinished();
}

void FlashingController::reportRunRefused() {
    runInProgress = false;
    std::cout << "Finished: Error: " << runRefusedCode << std::endl;
    sendPendingMessages();
}

void FlashingController::onDeviceDetectionFinished() {
    runInProgress = true;
    // The earlier run's keeper restores before this run records, and once the audio service
    // runs again, as at the end: what it records is then what the user had before every run.
    waitForServiceTasks();
    endpointKeeper.reset();
    endpointKeeper = std::make_unique<sysaudio::DefaultEndpointKeeper>();
    serviceStopper = std::make_shared<sysaudio::ScopedAudioServiceStopper>();

    auto* stopWatcher = new QFutureWatcher<void>(this);
    connect(stopWatcher, &QFutureWatcher<void>::finished, this,
            &FlashingController::createAndStartUpdaters);
    connect(stopWatcher, &QFutureWatcher<void>::finished, stopWatcher, &QObject::deleteLater);
    const QFuture<void> stop =
        runServiceTask([stopper = serviceStopper] { stopper->stopService(); });
    serviceTasks.addFuture(stop);
    stopWatcher->setFuture(stop);
}

void FlashingController::createAndStartUpdaters() {
    passServiceTaskHandOver();
    if (ending)
        return;
    startingUpdaters = true;
    for (const updater::TargetDevice& target : targets) {
        updater::FirmwareUpdater* updater = createUpdater(target);
        connect(updater, &updater::FirmwareUpdater::progressRangeChanged, this,
                &FlashingController::setProgressRange);
        connect(updater, &updater::FirmwareUpdater::progressValueChanged, this,
                &FlashingController::setProgressValue);
        connect(updater, &updater::FirmwareUpdater::flashingError, this,
                &FlashingController::onFlashingError);
        connect(updater, &updater::FirmwareUpdater::flashingFinished, this,
                &FlashingController::onFlashingFinished);
        updaters.insert(updater, target);
        {
            std::lock_guard guard(liveUpdatersLock);
            liveUpdaters.insert(updater);
        }
        // A Conexant updater writes its chip inside this call; the host link's own thread goes
        // on answering the host, so the progress reaches it as the chip is written.
        updater->flashDevice();
    }
    startingUpdaters = false;
    // Updaters that ended inside flashDevice() have left the map already.
    if (updaters.isEmpty())
        runInProgress = false;
    startServiceAgain();
}

// The restart task takes the stopper over: nothing else touches it afterwards.
void FlashingController::startServiceAgain() {
    serviceTasks.addFuture(runServiceTask(
        [stopper = std::exchange(serviceStopper, nullptr)]() mutable { stopper.reset(); }));
}

updater::FirmwareUpdater* FlashingController::createUpdater(const updater::TargetDevice& target) {
    return family.createUpdater(this, target, firmwareFor(target), firmwarePath);
}

// An image that names its product serves that product alone. A device already in its bootloader
// shows the bootloader's IDs, not its product's, so its role decides as before; other families'
// images serve their role.
QByteArray FlashingController::firmwareFor(const updater::TargetDevice& target) const {
    const bool inBootloader = target.vid == target.flashingVid && target.pid == target.flashingPid;
    if (!family.imageNamesItsProduct || inBootloader)
        return audioFw->firmwareForRole(target.role);
    return audioFw->firmwareFor(target.role, target.pid);
}

// On Qt's thread pool.
QFuture<void> FlashingController::runServiceTask(std::function<void()> task) {
    std::lock_guard handingOver(serviceTaskHandOver);
    return QtConcurrent::run([task = std::move(task)] {
        passServiceTaskHandOver();
        task();
        passServiceTaskHandOver();
    });
}

// Blocks until no pool task uses a stopper any more.
void FlashingController::waitForServiceTasks() {
    serviceTasks.waitForFinished();
    serviceTasks.clearFutures();
    passServiceTaskHandOver();
}

updater::TargetDevice FlashingController::senderTarget() const {
    return updaters.value(static_cast<updater::FirmwareUpdater*>(sender()));
}

void FlashingController::setProgressRange(int min, int max) {
    std::cout << "ProgressRange: " << senderTarget().pid << ' ' << min << ' ' << max << std::endl;
}

void FlashingController::setProgressValue(int value) {
    std::cout << "Progress: " << senderTarget().pid << ' ' << value << std::endl;
}

void FlashingController::onFlashingFinished() {
    retire(static_cast<updater::FirmwareUpdater*>(sender()));
    reportFinishedIfLast();
}

void FlashingController::onFlashingError(int code) {
    hadErrors = true;
    const updater::TargetDevice target = senderTarget();
    retire(static_cast<updater::FirmwareUpdater*>(sender()));
    std::cerr << "FlashingError: " << target.pid << ' ' << code << std::endl;
    reportFinishedIfLast();
}

// An updater that has ended goes, once the signals it is still emitting have been delivered.
void FlashingController::retire(updater::FirmwareUpdater* updater) {
    if (updaters.remove(updater) == 0)
        return;
    {
        std::lock_guard guard(liveUpdatersLock);
        liveUpdaters.remove(updater);
    }
    updater->deleteLater();
}

void FlashingController::reportFinishedIfLast() {
    if (!updaters.isEmpty())
        return;
    std::cout << "Finished: " << (hadErrors ? "were some errors" : "success") << std::endl;
    // An updater that ends while the loop starts the next one: the run goes on.
    if (!startingUpdaters)
        runInProgress = false;
}

} // namespace app
