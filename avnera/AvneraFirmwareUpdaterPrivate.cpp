#include "avnera/AvneraFirmwareUpdaterPrivate.h"

#include "avnera/AvneraFirmwareUpdater.h"
#include "avnera/AvneraProtocol.h"
#include "avnera/BootloaderNotice.h"
#include "avnera/Flasher.h"
#include "detect/DetectorDeviceLink.h"
#include "detect/DeviceDetector.h"
#include "detect/DeviceIdInfo.h"
#include "detect/DeviceInstance.h"
#include "detect/DeviceListener.h"
#include "detect/UsbLocation.h"
#include "hid/OpenHidDevice.h"
#include "platform/DeviceFiles.h"
#include "platform/Extensions.h"
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "platform/ThreadHandOver.h"
#include "updater/FlashingErrorCode.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <functional>
#include <utility>

namespace avnera {

namespace {

constexpr int openAttempts = 200;
constexpr DWORD retryDelayMs = 100;
constexpr DWORD pollDelayMs = 10;
constexpr const char* bootloaderLate =
    "it took the exit command, but did not arrive in its bootloader in time";
constexpr std::chrono::milliseconds flashingDeviceWait(30000);

QString text(const std::wstring& wide) {
    return QString::fromStdWString(wide);
}

// Tries up to 200 times, 100 ms apart, reporting each failure, until `hopeless` says so.
std::shared_ptr<hid::AbstractHidDevice>
openWithRetries(const std::function<std::shared_ptr<hid::AbstractHidDevice>()>& open,
                const std::function<void()>& reportFailure, const std::function<bool()>& hopeless) {
    for (int attempt = 0; attempt < openAttempts && !hopeless(); ++attempt) {
        if (auto device = open())
            return device;
        reportFailure();
        Sleep(retryDelayMs);
    }
    return nullptr;
}

// Requests run in the updater's thread, where abandoning the update can cancel them.
std::shared_ptr<hid::AbstractHidDevice>
servedInTheCaller(std::shared_ptr<hid::AbstractHidDevice> device) {
    if (device)
        device->setUseWorkerThread(false);
    return device;
}

// "x64" for a 32-bit process on 64-bit Windows; "x86" otherwise, also when that cannot be told.
QString uninstallerSuffix() {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return "x86";
    // Through the generic function type, which any function pointer converts to and from.
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL isWow64 = FALSE;
    if (isWow64Process == nullptr || !isWow64Process(GetCurrentProcess(), &isWow64))
        return "x86";
    return isWow64 ? "x64" : "x86";
}

QString executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(std::min<std::size_t>(length, path.size()));
    return QFileInfo(text(path)).absolutePath();
}

} // namespace

AvneraFirmwareUpdaterPrivate::AvneraFirmwareUpdaterPrivate(AvneraFirmwareUpdater* q,
                                                           const updater::TargetDevice& target,
                                                           const QByteArray& firmware)
    : QObject(q)
    , q(q)
    , firmware(firmware)
    , target(target) {
    removalTimer.setSingleShot(true);
    // The wait follows the machine's clock, like every other wait of the update.
    removalTimer.setInterval(int(flashingDeviceWait.count() / platform::machineClockSpeed()));
    connect(&removalTimer, &QTimer::timeout, this, [this] { flashingDeviceRemoved(nullptr); });
    workingThread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
}

AvneraFirmwareUpdaterPrivate::~AvneraFirmwareUpdaterPrivate() {
    bringBackAbandonedDevice();
    // A programming in progress finishes: the program never leaves a chip half-written.
    flasherThread.quit();
    flasherThread.wait();
    if (flasher)
        platform::takeOver(flasher.get());
    // No callback may reach the listener or the link after this, whichever of them goes first.
    if (detector)
        detector->Unsubscribe();
    if (workingThread != nullptr)
        CloseHandle(workingThread);
}

void AvneraFirmwareUpdaterPrivate::flashDevice() {
    if (target.devicePath.empty()) {
        qCritical("cannot flashDevice, device path is empty");
        return;
    }
    std::shared_ptr<hid::AbstractHidDevice> device = openWithRetries(
        [this] { return servedInTheCaller(hid::openHidDevice(target.devicePath)); },
        [this] { qWarning("Could not open device %s", qPrintable(text(target.devicePath))); },
        [this] { return abandoned.load(); });
    if (!device || !watchForFlashingDevice()) {
        flashingDeviceRemoved(nullptr);
        return;
    }
    if (target.flashingVid != target.vid) {
        // Told to leave once the bootloader devices already present are known, so that the
        // target's return cannot be taken for one of them.
        normalModeDevice = std::move(device);
        targetLocation = detect::usbLocationOfInterface(target.devicePath);
        return;
    }
    removalTimer.start();
}

// Subscribes before the device is told to leave, so that its return cannot be missed.
bool AvneraFirmwareUpdaterPrivate::watchForFlashingDevice() {
    DeviceIdInfo filter(InterfaceClassHid, target.flashingVid, target.flashingPid);
    detector.reset(DeviceDetector::Create(), DeviceDetector::Destroy);
    flashingDeviceLink = std::make_shared<detect::DetectorDeviceLink>(detector);
    auto* listener = new detect::DeviceListener(this);
    connect(listener, &detect::DeviceListener::deviceArrived, this,
            &AvneraFirmwareUpdaterPrivate::flashingDeviceArrived);
    connect(listener, &detect::DeviceListener::deviceRemoved, this,
            &AvneraFirmwareUpdaterPrivate::flashingDeviceRemoved);
    connect(listener, &detect::DeviceListener::deviceEnumerationComplete, this,
            &AvneraFirmwareUpdaterPrivate::presentDevicesEnumerated);
    // Also kept here, in the detector's thread: once the application is going, no queued call
    // is delivered any more.
    connect(
        listener, &detect::DeviceListener::deviceArrived, this,
        [this](DeviceInstance* instance) {
            std::lock_guard guard(arrivalsLock);
            arrivals.push_back(instance);
        },
        Qt::DirectConnection);
    qDebug("Starting listening for PID 0x%.4X", unsigned(target.flashingPid));
    if (flashingDeviceLink->subscribe(listener, &filter, 1))
        return true;
    // Without a watch the flashing device's arrival would never be seen.
    qCritical("Cannot watch for the flashing device, pid = %d", int(target.flashingPid));
    return false;
}

void AvneraFirmwareUpdaterPrivate::presentDevicesEnumerated() {
    presentDevicesKnown = true;
    if (normalModeDevice && !abandoned)
        enterBootloader();
}

void AvneraFirmwareUpdaterPrivate::abandon() {
    abandoned = true;
    // A request that was cancelled fails, and the retries end.
    if (sendingExitCommand && workingThread != nullptr)
        CancelSynchronousIo(workingThread);
}

void AvneraFirmwareUpdaterPrivate::enterBootloader() {
    {
        // Any arrival that may be the target's comes after this.
        std::lock_guard guard(arrivalsLock);
        arrivals.clear();
    }
    const DWORD startTick = GetTickCount();
    awaitingBootloader = exitRunningApplications(*normalModeDevice);
    bootloaderDueTick = startTick + DWORD(flashingDeviceWait.count());
    qDebug("Uninstalling devices %u %u", unsigned(target.vid), unsigned(target.pid));
    launchUninstaller(target.vid, target.pid);
    qDebug("Exited any running application... pid = %d", int(target.flashingPid));
    normalModeDevice.reset();
    removalTimer.start();
}

// True when the device took the command.
bool AvneraFirmwareUpdaterPrivate::exitRunningApplications(hid::FeatureReportDevice& device) {
    const int pid = target.flashingPid;
    qDebug("Exiting any running application... pid = %d", pid);
    sendingExitCommand = true;
    bool exited = false;
    for (int attempt = 0; attempt < openAttempts && !abandoned && !exited; ++attempt) {
        exited = sendShortCommand(device, exitRunningApplicationsCode);
        if (exited) {
            qDebug("Exited successfully any running application... pid = %d", pid);
        } else {
            qWarning("Cannot exit running applications... pid = %d", pid);
            Sleep(retryDelayMs);
        }
    }
    sendingExitCommand = false;
    return exited;
}

// The program ends while the device is on its way into its bootloader: rather than leave it
// there, it is waited for as long as an update would wait, and reset without being written, so
// that it comes back with its old firmware. The event loop has ended: the arrivals are taken
// from the detector's thread directly.
void AvneraFirmwareUpdaterPrivate::bringBackAbandonedDevice() {
    if (!awaitingBootloader || finished)
        return;
    qDebug("Waiting for the device to arrive in its bootloader, to bring it back unwritten");
    while (awaitingBootloader && !finished && LONG(bootloaderDueTick - GetTickCount()) > 0) {
        for (DeviceInstance* instance : takeArrivals()) {
            if (awaitingBootloader && !finished)
                flashingDeviceArrived(instance);
        }
        Sleep(pollDelayMs);
    }
    if (awaitingBootloader && !finished)
        reportLeftInBootloader(deviceName(target), bootloaderLate);
}

std::vector<DeviceInstance*> AvneraFirmwareUpdaterPrivate::takeArrivals() {
    std::lock_guard guard(arrivalsLock);
    return std::exchange(arrivals, {});
}

void AvneraFirmwareUpdaterPrivate::resetUnwritten(const DeviceInstance* deviceInstance) {
    awaitingBootloader = false;
    finished = true;
    currentInstance = nullptr;
    std::shared_ptr<hid::AbstractHidDevice> device = openWithRetries(
        [this, deviceInstance] { return openFlashingDevice(deviceInstance); },
        [] { qWarning("Cannot open the flashing device to reset it"); },
        [this, deviceInstance] { return flashingDeviceLink->hasLeft(deviceInstance); });
    if (device && sendShortCommand(*device, resetCode)) {
        qDebug("The device is back to its firmware, unwritten");
        return;
    }
    reportLeftInBootloader(deviceName(target),
                           "the program ended before writing it, and it could not be reset");
}

void AvneraFirmwareUpdaterPrivate::launchUninstaller(unsigned vid, unsigned pid) {
    auto* process = new QProcess(this);
    connect(process, SIGNAL(finished(int)), process, SLOT(deleteLater()));
    const QString program =
        QDir(executableDirectory())
            .filePath(QString("UninstallDevices_%1.exe").arg(uninstallerSuffix()));
    process->start(program, {QString::number(vid), QString::number(pid)}, QIODevice::ReadWrite);
}

void AvneraFirmwareUpdaterPrivate::flashingDeviceArrived(DeviceInstance* deviceInstance) {
    platform::takeOver(deviceInstance);
    const std::wstring& path = deviceInstance->devicePath;
    const int pid = deviceInstance->id.productId;
    if (!isTargetsArrival(deviceInstance))
        return;
    if (abandoned && awaitingBootloader && !finished) {
        qDebug("Flashing Device Arrived after the program was asked to end... device pid = %d",
               pid);
        removalTimer.stop();
        resetUnwritten(deviceInstance);
        return;
    }
    if (finished || abandoned) {
        qWarning("Flashing Device Arrived, but we have finished  %s %d", qPrintable(text(path)),
                 pid);
        return;
    }
    // Another device with the bootloader's IDs never takes the place of the one being flashed.
    if (flasher || firmware.isEmpty()) {
        qWarning("Flashing Device Arrived, but alrteady flashing or firmware is emprty %s %d",
                 qPrintable(text(path)), pid);
        return;
    }
    removalTimer.stop();
    awaitingBootloader = false;
    currentInstance = deviceInstance;
    qDebug("Flashing Device Arrived... device pid = %d", pid);
    std::shared_ptr<hid::AbstractHidDevice> device =
        openWithRetries([this, deviceInstance] { return openFlashingDevice(deviceInstance); },
                        [pid] { qWarning("Cannot open flashing device... pid = %d", pid); },
                        [this, deviceInstance] {
                            return abandoned || flashingDeviceLink->hasLeft(deviceInstance);
                        });
    if (!device) {
        flashingDeviceRemoved(currentInstance);
        return;
    }
    startFlasher(std::move(device));
    qDebug("Flashing started device pid = %d", pid);
}

// False, with the reason logged, for an arrival that is not the target in its bootloader.
bool AvneraFirmwareUpdaterPrivate::isTargetsArrival(const DeviceInstance* deviceInstance) const {
    const QString path = text(deviceInstance->devicePath);
    const int pid = deviceInstance->id.productId;
    // Windows device paths ignore case.
    if (target.flashingVid == target.vid &&
        path.compare(text(target.devicePath), Qt::CaseInsensitive) != 0) {
        qWarning("Flashing Device Arrived, but it was filtered out, flashingVid == Vid == %u "
                 "expected string %s %s",
                 unsigned(target.vid), qPrintable(text(target.devicePath)), qPrintable(path));
        return false;
    }
    if (target.flashingVid != target.vid && !presentDevicesKnown) {
        qWarning("Flashing Device Arrived, but it was there before the update, left alone %s %d",
                 qPrintable(path), pid);
        return false;
    }
    // Queued before its removal: the detector has already let it go.
    if (flashingDeviceLink->hasLeft(deviceInstance)) {
        qWarning("Flashing Device Arrived, but it has gone already %s %d", qPrintable(path), pid);
        return false;
    }
    return isAtTargetsLocation(deviceInstance);
}

// Another device in its bootloader, somewhere else on the USB, is left alone.
bool AvneraFirmwareUpdaterPrivate::isAtTargetsLocation(const DeviceInstance* deviceInstance) const {
    if (targetLocation.empty())
        return true;
    const std::wstring location = detect::usbLocationOfDevice(deviceInstance->usbDeviceId);
    if (location.empty() || location == targetLocation)
        return true;
    qWarning("Flashing Device Arrived, but at another USB location, left alone %s %s (the "
             "device is at %s)",
             qPrintable(text(deviceInstance->devicePath)), qPrintable(text(location)),
             qPrintable(text(targetLocation)));
    return false;
}

void AvneraFirmwareUpdaterPrivate::startFlasher(std::shared_ptr<hid::AbstractHidDevice> device) {
    flasher = std::make_unique<Flasher>(std::move(device), deviceName(target));
    flasher->watch(
        {.hasLeft = [link = flashingDeviceLink,
                     instance = currentInstance] { return link->hasLeft(instance); },
         .writing = [link = flashingDeviceLink](bool writing) { link->refuseRemoval(writing); }});
    flasher->moveToThread(&flasherThread);
    connect(flasher.get(), &Flasher::flashingStarted, q,
            &updater::FirmwareUpdater::flashingStarted);
    connect(flasher.get(), &Flasher::flashingError, q, &updater::FirmwareUpdater::flashingError);
    connect(flasher.get(), &Flasher::flashingFinished, q,
            &updater::FirmwareUpdater::flashingFinished);
    connect(flasher.get(), &Flasher::progressRangeChanged, q,
            &updater::FirmwareUpdater::progressRangeChanged);
    connect(flasher.get(), &Flasher::progressValueChanged, q,
            &updater::FirmwareUpdater::progressValueChanged);
    // The programming is the thread's first work, not an event for its loop: a quit that came
    // before the loop took up such an event would end the thread with the chip left in its
    // bootloader, unwritten.
    connect(
        &flasherThread, &QThread::started, flasher.get(),
        [flasher = flasher.get(), firmware = firmware, nvmemType = nvmemType] {
            flasher->operate(firmware, nvmemType);
        },
        Qt::DirectConnection);
    platform::handOver(flasher.get());
    flasherThread.start();
}

void AvneraFirmwareUpdaterPrivate::flashingDeviceRemoved(DeviceInstance* deviceInstance) {
    if (deviceInstance == nullptr)
        qDebug("Flashing device removed because of timer event %s %u %u %u %u",
               qPrintable(text(target.devicePath)), unsigned(target.flashingVid),
               unsigned(target.flashingPid), unsigned(target.vid), unsigned(target.pid));
    // Only the pointer is compared: the detector may have deleted the instance already.
    if (deviceInstance != currentInstance) {
        qDebug("Unknown device removed");
        return;
    }
    if (deviceInstance == nullptr && awaitingBootloader)
        reportLeftInBootloader(deviceName(target), bootloaderLate);
    awaitingBootloader = false;
    if (flasher) {
        qDebug("Mark flasher with Flashing device removed message");
        flasher->markDeviceRemoved();
    } else {
        qDebug("Report Flashing device removed error");
        emit q->flashingError(updater::DeviceUnavailable);
    }
    finished = true;
    currentInstance = nullptr;
}

std::shared_ptr<hid::AbstractHidDevice>
AvneraFirmwareUpdaterPrivate::openFlashingDevice(const DeviceInstance* instance) {
    std::shared_ptr<hid::AbstractHidDevice> device = flashingDeviceLink->open(instance);
    if (!device)
        qWarning("Cannot open device VID: 0x%.4X, PID: 0x%.4X", unsigned(instance->id.vendorId),
                 unsigned(instance->id.productId));
    return servedInTheCaller(std::move(device));
}

} // namespace avnera
