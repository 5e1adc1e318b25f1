#include "avnera/AvneraProtocol.h"

#include "hid/AbstractHidDevice.h"
#include "platform/KernelObjects.h"

#include <QtGlobal>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t chipIdRegister = 0xF004;
constexpr std::uint16_t chipRevisionRegister = 0xF002;
constexpr std::uint8_t writeMemoryOpcode = 0x00;
constexpr std::uint8_t readMemoryOpcode = 0x81;
constexpr std::uint8_t commitOpcode = 0x03;
constexpr std::uint8_t eraseOpcode = 0x0C;
constexpr std::uint8_t noDataStatus = 1;
constexpr std::size_t responseValueOffset = 10;
constexpr DWORD responseDelayMs = 100;

std::uint8_t lowByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t highByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// `front`, then `back`. Sized at once: GCC 12 at -O2 takes an insert behind a braced vector for
// an out-of-bounds copy (-Warray-bounds).
Bytes joined(std::initializer_list<std::uint8_t> front, std::span<const std::uint8_t> back) {
    Bytes bytes(front.size() + back.size());
    std::copy(back.begin(), back.end(), std::copy(front.begin(), front.end(), bytes.begin()));
    return bytes;
}

// A command frame: its length byte, a zero, then the message.
Bytes commandFrame(const Bytes& message) {
    return joined({static_cast<std::uint8_t>(message.size() + 1), 0x00}, message);
}

// A bootloader message: header, length from the length byte on, opcode, arguments.
Bytes bootloaderMessage(bool expectsReply, std::uint8_t opcode, const Bytes& arguments) {
    return joined({expectsReply ? std::uint8_t(0xFD) : std::uint8_t(0xFF), 0x04, 0x00, 0x00,
                   static_cast<std::uint8_t>(arguments.size() + 2), opcode},
                  arguments);
}

// Copies the bytes to the start of a pooled feature buffer and sends them. A missing or too
// short buffer is refused before anything is written.
bool sendFeature(const std::shared_ptr<AbstractHidDevice>& device, std::uint8_t reportId,
                 const Bytes& bytes) {
    AbstractHidDevice::Buffer buffer = device->acquireReportBuffer(Feature);
    if (!buffer || buffer->size() < bytes.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), buffer->begin());
    const AbstractHidDevice::AsyncOpResult result = device->setFeature(reportId, buffer).get();
    // The caller tells a chip that refused from one that has gone by the system's error.
    if (!result.success)
        SetLastError(result.error);
    return result.success;
}

bool sendBootloaderMessage(const std::shared_ptr<AbstractHidDevice>& device, std::uint8_t opcode,
                           const Bytes& arguments) {
    return sendFeature(device, commandReportId,
                       commandFrame(bootloaderMessage(false, opcode, arguments)));
}

} // namespace

bool sendShortCommand(std::shared_ptr<AbstractHidDevice> device, std::uint8_t code) {
    return sendFeature(device, commandReportId, commandFrame({code}));
}

bool writeMemory(std::shared_ptr<AbstractHidDevice> device, std::uint16_t address,
                 std::span<const std::uint8_t> data) {
    const std::size_t size = data.size();
    if (size != 1 && size != 2 && size != 4 && size != 7)
        return false;
    return sendBootloaderMessage(device, writeMemoryOpcode,
                                 joined({lowByte(address), highByte(address)}, data));
}

bool readMemoryByte(std::shared_ptr<AbstractHidDevice> device, std::uint16_t address, int& value) {
    const Bytes request = commandFrame(
        bootloaderMessage(true, readMemoryOpcode, {lowByte(address), highByte(address), 1}));
    sendFeature(device, commandReportId, request);
    Sleep(responseDelayMs);

    AbstractHidDevice::Buffer buffer = device->acquireReportBuffer(Feature);
    if (!buffer)
        return false;
    const AbstractHidDevice::AsyncOpResult result =
        device->getFeature(commandReportId, buffer).get();
    if (!result.success)
        return false;
    const Bytes& response = *buffer;
    if (!response.empty() && response[0] == noDataStatus) {
        qCritical("Error getting chip type: Device reported no data to send.");
        return false;
    }
    if (response.size() <= responseValueOffset)
        return false;
    value = response[responseValueOffset];
    return true;
}

bool sendCommit(std::shared_ptr<AbstractHidDevice> device) {
    return sendBootloaderMessage(device, commitOpcode, {});
}

bool sendErase(std::shared_ptr<AbstractHidDevice> device) {
    return sendBootloaderMessage(device, eraseOpcode, {0x00, 0x00, 0x00});
}

bool sendDataPacket(std::shared_ptr<AbstractHidDevice> device, std::uint16_t offset,
                    std::span<const std::uint8_t> bytes) {
    if (bytes.size() > maxPacketDataSize)
        return false;
    return sendFeature(device, dataReportId,
                       joined({lowByte(offset), highByte(offset), 0x00, 0x00, 0x00, 0x01}, bytes));
}

int readChipId(std::shared_ptr<AbstractHidDevice> device) {
    int chipId = 0;
    if (!readMemoryByte(device, chipIdRegister, chipId)) {
        qCritical("Failed trying obtain chip ID");
        return 0;
    }
    if (chipId == 12) {
        qDebug("VMI AV6x01 identified");
        return chipId;
    }
    if (chipId == 13) {
        qDebug("VMI AV6x02 identified");
        return chipId;
    }
    qCritical("Chip ID register does not match USB enumeration PID (Product ID number)");
    return 0;
}

int readChipRevision(std::shared_ptr<AbstractHidDevice> device) {
    int revision = 0;
    if (!readMemoryByte(device, chipRevisionRegister, revision)) {
        qCritical("Failed trying obtain chip revision");
        return 0;
    }
    return revision;
}

namespace {

struct ChipParameterRow {
    int chipId;
    int revision;
    ChipParameters addresses;
    const char* debugLine;
};

constexpr ChipParameterRow chipParameterTable[] = {
    {12, 2, {0xC44A, 0xC764}, "C0 VMI found"},
    {12, 3, {0xC42D, 0xD312}, "D0 VMI found"},
    {13, 2, {0xC451, 0xC771}, "C0 VMI found"},
    {13, 3, {0xB53A, 0xBB5C}, "D0 VMI found"},
};

} // namespace

bool lookupChipParameters(int chipId, int revision, std::uint16_t& parameterBlockAddress,
                          std::uint16_t& downloadBufferAddress) {
    for (const ChipParameterRow& row : chipParameterTable) {
        if (row.chipId == chipId && row.revision == revision) {
            parameterBlockAddress = row.addresses.parameterBlockAddress;
            downloadBufferAddress = row.addresses.downloadBufferAddress;
            qDebug("%s", row.debugLine);
            return true;
        }
    }
    if (chipId == 12)
        qCritical("Unsupported AV6xx1 chip version");
    else if (chipId == 13)
        qCritical("Unsupported AV6xx2 chip version");
    return false;
}
