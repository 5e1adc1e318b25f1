#pragma once

#include "platform/WindowsTypes.h"
#include "updater/TargetDevice.h"

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DeviceDetector;
class DeviceInstance;

namespace detect {
class DetectorDeviceLink;
} // namespace detect

namespace hid {
class AbstractHidDevice;
class FeatureReportDevice;
} // namespace hid

namespace avnera {

class AvneraFirmwareUpdater;
class Flasher;

// The state and work of an AvneraFirmwareUpdater; lives on the controller's thread.
class AvneraFirmwareUpdaterPrivate : public QObject {
    Q_OBJECT

public:
    AvneraFirmwareUpdaterPrivate(AvneraFirmwareUpdater* q, const updater::TargetDevice& target,
                                 const QByteArray& firmware);
    ~AvneraFirmwareUpdaterPrivate() override;

    void flashDevice();
    // From any thread.
    void abandon();

private slots:
    void flashingDeviceArrived(DeviceInstance* deviceInstance);
    void flashingDeviceRemoved(DeviceInstance* deviceInstance);
    void presentDevicesEnumerated();

private:
    std::shared_ptr<hid::AbstractHidDevice> openFlashingDevice(const DeviceInstance* instance);
    bool watchForFlashingDevice();
    void enterBootloader();
    bool isTargetsArrival(const DeviceInstance* deviceInstance) const;
    bool isAtTargetsLocation(const DeviceInstance* deviceInstance) const;
    bool exitRunningApplications(hid::FeatureReportDevice& device);
    void bringBackAbandonedDevice();
    std::vector<DeviceInstance*> takeArrivals();
    void resetUnwritten(const DeviceInstance* deviceInstance);
    void launchUninstaller(unsigned vid, unsigned pid);
    void startFlasher(std::shared_ptr<hid::AbstractHidDevice> device);

    AvneraFirmwareUpdater* q;
    bool finished = false;
    std::unique_ptr<Flasher> flasher;
    QThread flasherThread;
    DeviceInstance* currentInstance = nullptr;
    int nvmemType = 2;
    std::shared_ptr<DeviceDetector> detector;
    std::shared_ptr<detect::DetectorDeviceLink> flashingDeviceLink;
    QByteArray firmware;
    updater::TargetDevice target;
    QTimer removalTimer;
    // The device in normal mode, held from its opening until it is told to enter its bootloader.
    std::shared_ptr<hid::AbstractHidDevice> normalModeDevice;
    // Arrivals before this are of devices that were there before the update began.
    bool presentDevicesKnown = false;
    // Where the target sits on the USB, when the system can tell; its bootloader comes back
    // there.
    std::wstring targetLocation;
    // The program is ending: no more retries, no exit command, no new Flasher.
    std::atomic<bool> abandoned{false};
    // The thread the updater works on, and whether it is inside the exit command, which a
    // device may never answer: abandoning cancels it there.
    HANDLE workingThread = nullptr;
    std::atomic<bool> sendingExitCommand{false};
    // The device took the exit command and its bootloader has not been taken in hand yet; the
    // machine tick by which it is due.
    bool awaitingBootloader = false;
    DWORD bootloaderDueTick = 0;
    // The flashing devices that arrived since the exit command, as the detector told them.
    std::mutex arrivalsLock;
    std::vector<DeviceInstance*> arrivals;
};

} // namespace avnera
