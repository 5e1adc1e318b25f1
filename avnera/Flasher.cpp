/*
 * Writes a firmware image into a chip's flash through the bootloader's register protocol and
 * reports progress and outcome as signals. operate() holds the whole job: run() identifies the
 * chip, reads the memory geometry from the image's first bytes, fills the chip's parameter block
 * and sends the image in units of up to 4096 bytes, each first to RAM and then committed to flash.
 * A failing step throws a FlashingError, which operate() catches and turns into an error code.
 * Whether memoryTouched is set by then decides if the chip is reset to its old firmware or left in
 * its bootloader.
 */
#include "avnera/Flasher.h"

#include "avnera/AvneraProtocol.h"
#include "avnera/BootloaderNotice.h"
#include "hid/FeatureReportDevice.h"
#include "platform/KernelObjects.h"
#include "platform/ThreadHandOver.h"
#include "updater/FlashingError.h"
#include "updater/FlashingErrorCode.h"

#include <QtGlobal>

#include <algorithm>
#include <span>

namespace avnera {

namespace {

constexpr int sectoredMemory = 1;
constexpr int unitSize = 4096;
constexpr int packetSize = 256;
constexpr std::uint16_t revisionC0 = 2;
constexpr std::uint16_t av6x01 = 12;

// Parameter block offsets.
constexpr int nvmemTypeOffset = 0;
// The fields are written separately and must not overlap: the flash address takes bytes 1 to 4,
// the RAM address 5 and 6, the length 7 and 8, the geometry 13 to 19, the sector size 20 to 23.
constexpr int flashAddressOffset = 1;
constexpr int ramAddressOffset = 5;
constexpr int lengthOffset = 7;
constexpr int clearedOffset = 10;
constexpr int geometryOffset = 13;
constexpr int sectorSizeOffset = 20;

std::vector<std::uint8_t> le16(unsigned value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8)};
}

std::vector<std::uint8_t> le32(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}

// 'base' shifted left by (code - 1); a code of 0 gives 0.
int sizeFromCode(int base, int code) {
    // With base 128, code 6 gives 4096 and code 10 gives 65536.
    return code == 0 ? 0 : base << (code - 1);
}

} // namespace

Flasher::Flasher(std::shared_ptr<hid::FeatureReportDevice> device, QString deviceName)
    : device(std::move(device))
    , deviceName(std::move(deviceName)) {}

void Flasher::markDeviceRemoved() {
    deviceRemoved = true;
}

void Flasher::watch(DeviceWatch watch) {
    deviceWatch = std::move(watch);
}

void Flasher::operate(QByteArray firmware, int nvmemType) {
    platform::takeOver(this);
    image.assign(firmware.begin(), firmware.end());
    this->nvmemType = nvmemType;
    int errorCode = 0;
    try {
        run();
    } catch (const updater::FlashingError& error) {
        errorCode = error.code();
        // Has to come before the device is released below, as it may still send a reset.
        endFailedRun();
    }
    // Called after success and failure alike, also when the run failed before it announced any
    // writing.
    if (deviceWatch.writing)
        deviceWatch.writing(false);
    device.reset();
    image.clear();
    deviceType.clear();
    if (errorCode != 0)
        emit flashingError(errorCode);
    platform::handOver(this);
}

void Flasher::run() {
    if (!device)
        throw updater::FlashingError(updater::DeviceUnavailable);
    if (image.empty())
        throw updater::FlashingError(updater::EmptyImage);
    checkDeviceRemoved();
    identifyChip();
    readImageGeometry();
    emitProgressRange();
    stepProgress();
    // Up to here the chip was only read; the first register write follows.
    if (deviceWatch.writing)
        deviceWatch.writing(true);
    configureMemoryInterface();
    stepProgress();
    reportAvailableRam();
    stepProgress();
    program();
    stepProgress();
    checkDeviceRemoved();
    resetChip("it holds its new firmware, but the reset that starts it failed");
    stepProgress();
    emit flashingFinished();
}

void Flasher::identifyChip() {
    chipId = readChipId(*device);
    chipRevision = readChipRevision(*device);
    deviceType = chipId == av6x01 ? QByteArrayLiteral("host") : QByteArrayLiteral("client");
    qDebug("Device type = %s, chip id = %d ", type(), chipId);
    qDebug("Device type = %s, chip major revision = %d", type(), chipRevision);
    if (chipId == 0 || chipRevision == 0) {
        // A chip that left while it was read is gone, not unknown.
        if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED)
            markDeviceRemoved();
        checkDeviceRemoved();
        throw updater::FlashingError(updater::ChipNotIdentified);
    }
}

void Flasher::readImageGeometry() {
    qDebug("%s: Firmware size is %lu", type(), static_cast<unsigned long>(image.size()));
    qDebug("%s: Start programming at 0x%.4X", type(), 0u);
    // The geometry comes from the image itself: byte 0 holds the size code in its low half and the
    // page code in its high half, byte 1 the sector code in its low half. A first byte of 0x5A
    // gives 65536 bytes of memory and pages of 64. run() has already refused an empty image.
    const int sizeCode = image[0] & 0x0F;
    const int pageCode = image[0] >> 4;
    const int sectorCode = image.size() > 1 ? image[1] & 0x0F : 0;

    deviceSize = sizeFromCode(128, sizeCode);
    qDebug("%s device size = %d", type(), deviceSize);
    if (image.size() > static_cast<std::size_t>(deviceSize)) {
        qCritical("%s: ERROR: File size is larger than available device memory!", type());
        throw updater::FlashingError(updater::ImageTooLarge);
    }
    if (nvmemType == sectoredMemory) {
        pageSize = pageCode == 0 ? 1 : sizeFromCode(4, pageCode);
        sectorSize = sizeFromCode(128, sectorCode);
    } else {
        pageSize = sizeFromCode(4, pageCode & 0x07);
        sectorSize = 0;
    }
    qDebug("%s: page size = %d", type(), pageSize);
    qDebug("%s: sector size = %d", type(), sectorSize);
    // Sectored memory is erased sector by sector; without a sector size it cannot be.
    if (nvmemType == sectoredMemory && sectorSize == 0) {
        qCritical("%s: ERROR: Image gives no sector size for erasing", type());
        throw updater::FlashingError(updater::UnsupportedChip);
    }
    if (!lookupChipParameters(chipId, chipRevision, parameterBlockAddress, downloadBufferAddress)) {
        qCritical("%s: ERROR: Unsupported chip", type());
        throw updater::FlashingError(updater::UnsupportedChip);
    }
}

void Flasher::emitProgressRange() {
    const int size = static_cast<int>(image.size());
    // A full unit takes 21 steps: 16 packets, 4 in the commit and 1 after its wait; 9 more belong
    // to the run as a whole. Without erasing, 10000 bytes make 2 full units and a rest of 1808
    // bytes in 8 packets: 42 + 9 + 13 = 64.
    const int rest = size % unitSize;
    int lastUnitSteps = 0;
    if (rest != 0)
        lastUnitSteps = rest / packetSize + 5 + (rest % packetSize != 0 ? 1 : 0);
    // The sector size is not 0 here: readImageGeometry() has refused such an image.
    const int eraseSteps = nvmemType == sectoredMemory ? 5 * (size / sectorSize) : 0;
    emit progressRangeChanged(0, 21 * (size / unitSize) + 9 + lastUnitSteps + eraseSteps);
}

void Flasher::configureMemoryInterface() {
    qDebug("%s: Configuring the PINMUX ...", type());
    if (nvmemType == sectoredMemory)
        writeRegister(0xF0E1, {0x50, 0x05});
    else if (chipId == av6x01)
        writeRegister(0xF0E2, {0x0A});
    else
        writeRegister(0xF0E1, {0xA0});
    stepProgress();
    writeParameter(nvmemTypeOffset, {std::uint8_t(nvmemType)});
    stepProgress();
    writeParameter(sectorSizeOffset, le32(std::uint32_t(sectorSize)));
    stepProgress();
    // Device size, two bits of image byte 1 and page size go out as one write of 4 + 1 + 2 = 7
    // bytes, the longest writeMemory takes.
    std::vector<std::uint8_t> geometry = le32(std::uint32_t(deviceSize));
    geometry.push_back(image.size() > 1 ? image[1] & 0x30 : 0);
    const auto page = le16(unsigned(pageSize));
    geometry.insert(geometry.end(), page.begin(), page.end());
    writeParameter(geometryOffset, geometry);
}

// The result goes to the log; program() cuts the image into 4096-byte units whatever it is. The
// highest buffer in the chip table, at 0xD312, leaves 7149 bytes, so a larger unit size would have
// to respect that.
void Flasher::reportAvailableRam() {
    availableRam = downloadRamEnd - downloadBufferAddress;
    qDebug("%s: Available RAM for download is %d bytes", type(), availableRam);
    if (image.size() > static_cast<std::size_t>(availableRam))
        qDebug("%s: Splitting image into multiple downloads", type());
}

void Flasher::program() {
    if (chipRevision == revisionC0)
        writeRegister(0xC0A7, {0x00});
    if (nvmemType == sectoredMemory)
        erase();
    qDebug("%s: Start programming at address 0x%.4X", type(), 0u);
    const std::size_t size = image.size();
    flashAddress = 0;
    std::size_t downloaded = 0;
    while (downloaded < size) {
        const int unit = static_cast<int>(std::min<std::size_t>(unitSize, size - downloaded));
        qDebug("%s: Downloading DATA to RAM", type());
        downloadUnit(downloaded, unit);
        commitUnit(unit);
        flashAddress += std::uint32_t(unit);
        downloaded += std::size_t(unit);
        // The next unit goes into the same RAM buffer, so the chip gets time to program this one
        // first.
        Sleep(nvmemType == sectoredMemory ? 50 : 1000);
        stepProgress();
    }
    stepProgress();
    Sleep(2000);
}

// A sector that the image fills only in part is erased too: 10000 bytes with 4096-byte sectors are
// erased at 0, 4096 and 8192.
void Flasher::erase() {
    const std::size_t size = image.size();
    flashAddress = 0;
    for (std::size_t erased = 0; erased < size; erased += std::size_t(sectorSize)) {
        writeParameter(flashAddressOffset, le32(flashAddress));
        stepProgress();
        writeParameter(lengthOffset, le16(1));
        stepProgress();
        qDebug("%s: Erasing Flash starting at 0x%.4X", type(), flashAddress);
        checkDeviceRemoved();
        // Set before the request goes out: one that fails may still have reached the chip, and
        // then the old firmware cannot be relied on.
        memoryTouched = true;
        require(sendErase(*device), "Erase");
        stepProgress();
        Sleep(4000);
        stepProgress();
        flashAddress += std::uint32_t(sectorSize);
    }
}

// The unit's packets are sent from where they lie in the image: taking them off its front
// would move the rest of the image for every packet.
void Flasher::downloadUnit(std::size_t unitStart, int unitSize) {
    // The offset counts from the start of the unit and begins at 0 again for the next one. Only
    // the image's last packet can be shorter: a rest of 1808 bytes goes as seven packets of 256
    // and one of 16.
    for (int packetOffset = 0; packetOffset < unitSize;) {
        const std::size_t start = unitStart + std::size_t(packetOffset);
        const std::size_t count = std::min<std::size_t>(packetSize, image.size() - start);
        checkDeviceRemoved();
        const std::span<const std::uint8_t> packet(image.data() + start, count);
        require(sendDataPacket(*device, std::uint16_t(packetOffset), packet), "Data packet");
        stepProgress();
        Sleep(20);
        packetOffset += int(count);
    }
}

// The commit request itself names no address, so the parameter block must be filled completely
// before it is sent.
void Flasher::commitUnit(int unitSize) {
    qDebug("%s: Resetting structure parameters", type());
    writeParameter(flashAddressOffset, le32(flashAddress));
    stepProgress();
    writeParameter(ramAddressOffset, le16(downloadBufferAddress));
    stepProgress();
    writeParameter(lengthOffset, le16(unsigned(unitSize)));
    stepProgress();
    writeParameter(clearedOffset, le16(0));
    checkDeviceRemoved();
    qDebug("%s: Committing RAM starting at 0x%.4X", type(), flashAddress);
    memoryTouched = true;
    require(sendCommit(*device), "Commit");
    stepProgress();
}

// A chip whose memory is untouched goes back to its old firmware; a half-written one stays in
// its bootloader, where the next update can still reach it.
void Flasher::endFailedRun() {
    if (!device || deviceHasLeft())
        return;
    if (memoryTouched) {
        reportLeftInBootloader(deviceName, "the update failed after its memory was written to");
        return;
    }
    qDebug("%s: memory untouched, the chip goes back to its firmware", type());
    resetChip("the update failed, and the reset that starts its old firmware failed too");
}

// Reports a failed reset instead of throwing. After programming the image is in the chip, so run()
// still ends as finished; and endFailedRun() gets here from the catch block in operate(), where an
// exception would skip the clean-up that follows.
void Flasher::resetChip(const char* whyLeftInBootloader) {
    if (sendShortCommand(*device, resetCode))
        return;
    // A device that has gone is not in its bootloader any more.
    const bool gone = GetLastError() == ERROR_DEVICE_NOT_CONNECTED;
    qWarning("Cannot send reset command... type = %s", type());
    if (!gone && !deviceHasLeft())
        reportLeftInBootloader(deviceName, whyLeftInBootloader);
}

void Flasher::writeParameter(int offset, const std::vector<std::uint8_t>& bytes) {
    writeRegister(std::uint16_t(parameterBlockAddress + offset), bytes);
}

void Flasher::writeRegister(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    checkDeviceRemoved();
    const QByteArray step = "Memory write at 0x" + QByteArray::number(address, 16).toUpper();
    require(writeMemory(*device, address, bytes), step.constData());
}

// A request the chip did not carry out ends the run: the image is not in the chip, and nothing
// more is sent to it.
void Flasher::require(bool succeeded, const char* step) {
    if (succeeded)
        return;
    // A chip that has left is reported as gone, not as refusing the firmware; the removal
    // notice may still be on its way.
    if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED)
        markDeviceRemoved();
    // Throws DeviceUnavailable if the chip has left; endFailedRun() then finds it gone too and
    // reports nothing about the bootloader.
    checkDeviceRemoved();
    qCritical("%s: ERROR: %s failed, flash address 0x%.6X", type(), step, unsigned(flashAddress));
    throw updater::FlashingError(updater::FirmwareNotTaken);
}

void Flasher::stepProgress() {
    emit progressValueChanged(++progress);
}

// The holder's word counts too: the updater's removal notice may still be queued.
bool Flasher::deviceHasLeft() const {
    return deviceRemoved || (deviceWatch.hasLeft && deviceWatch.hasLeft());
}

void Flasher::checkDeviceRemoved() const {
    if (deviceHasLeft())
        throw updater::FlashingError(updater::DeviceUnavailable);
}

// The pointer holds until deviceType changes; endFailedRun() still logs with it, so operate()
// clears it after that call.
const char* Flasher::type() const {
    return deviceType.constData();
}

} // namespace avnera
