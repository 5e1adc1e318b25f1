#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hid {
class FeatureReportDevice;
} // namespace hid

namespace avnera {

// Programs one image into an Avnera chip in its bootloader, on the thread it was moved to:
// chip identification, memory set-up, optional erase, download in 4096-byte units, reset.
class Flasher : public QObject {
    Q_OBJECT

public:
    // `deviceName` is how the user knows the device, for a notice that it stays in its
    // bootloader.
    Flasher(std::shared_ptr<hid::FeatureReportDevice> device, QString deviceName);

    // Called from the updater's thread when the chip has gone away.
    void markDeviceRemoved();
    // What the device's holder tells the flasher and is told, on the flasher's thread: whether
    // the device has left, and when writing the chip begins and ends, so that the device is not
    // removed halfway.
    struct DeviceWatch {
        std::function<bool()> hasLeft;
        std::function<void(bool writing)> writing;
    };
    // Before operate().
    void watch(DeviceWatch deviceWatch);

signals:
    void flashingStarted();
    void flashingError(int code);
    void flashingFinished();
    void progressRangeChanged(int min, int max);
    void progressValueChanged(int value);

public slots:
    // On the flasher's thread, once: taken over from the thread that made the flasher, handed
    // back as it ends (platform/ThreadHandOver.h).
    void operate(QByteArray firmware, int nvmemType);

private:
    void run();
    void identifyChip();
    void readImageGeometry();
    void emitProgressRange();
    void configureMemoryInterface();
    void reportAvailableRam();
    void program();
    void erase();
    void downloadUnit(std::size_t unitStart, int unitSize);
    void commitUnit(int unitSize);
    void endFailedRun();
    void resetChip(const char* whyLeftInBootloader);

    void writeParameter(int offset, const std::vector<std::uint8_t>& bytes);
    void writeRegister(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    void require(bool succeeded, const char* step);
    void stepProgress();
    bool deviceHasLeft() const;
    void checkDeviceRemoved() const;
    const char* type() const;

    std::shared_ptr<hid::FeatureReportDevice> device;
    std::vector<std::uint8_t> image;
    int nvmemType = 0;
    QByteArray deviceType;
    QString deviceName;
    DeviceWatch deviceWatch;
    std::atomic<bool> deviceRemoved{false};
    // An erase or a commit was sent: the chip's memory may no longer hold its old firmware.
    bool memoryTouched = false;
    int progress = 0;
    int chipId = 0;
    int chipRevision = 0;
    int deviceSize = 0;
    int pageSize = 0;
    int sectorSize = 0;
    std::uint16_t parameterBlockAddress = 0;
    std::uint16_t downloadBufferAddress = 0;
    int availableRam = 0;
    // Where the memory write, packet, commit or erase in progress goes.
    std::uint32_t flashAddress = 0;
};

} // namespace avnera
