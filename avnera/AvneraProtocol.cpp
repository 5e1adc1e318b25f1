/*
 * Turns register reads, register writes, erase and commit commands for an Avnera chip into byte
 * frames and sends them as HID feature reports. Requests without an answer end in sendFeature,
 * which joins the pieces of a frame behind the report ID and waits for the transfer.
 * readMemoryByte sends its request the same way, then waits and fetches the answer with a second
 * report; readChipId and readChipRevision rest on it. The ID and revision they give select the RAM
 * addresses in lookupChipParameters, so they have to be read first.
 */
#include "avnera/AvneraProtocol.h"

#include "avnera/StalledRequestGuard.h"
#include "hid/FeatureReportDevice.h"
#include "platform/KernelObjects.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace avnera {

namespace {

constexpr std::uint16_t chipIdRegister = 0xF004;
constexpr std::uint16_t chipRevisionRegister = 0xF002;
constexpr std::uint8_t writeMemoryOpcode = 0x00;
constexpr std::uint8_t readMemoryOpcode = 0x81;
constexpr std::uint8_t commitOpcode = 0x03;
constexpr std::uint8_t eraseOpcode = 0x0C;
constexpr std::uint8_t noDataStatus = 1;
// In a response report, after its report ID.
constexpr std::size_t responseStatusOffset = 1;
constexpr std::size_t responseValueOffset = 11;
constexpr DWORD responseDelayMs = 100;

using Piece = std::span<const std::uint8_t>;

// Addresses and offsets go out low byte first: 0xC44A becomes 4A C4.
std::array<std::uint8_t, 2> littleEndian(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

// A command frame of one byte: its length byte, a zero, the code.
std::array<std::uint8_t, 3> shortCommandFrame(std::uint8_t code) {
    return {2, 0x00, code};
}

// A command frame that carries a bootloader message, up to its arguments: the frame's length
// byte and a zero, then the message header, the length from the length byte on, the opcode.
std::array<std::uint8_t, 8> bootloaderFrameHead(bool expectsReply, std::uint8_t opcode,
                                                std::size_t argumentCount) {
    // The first length counts the seven fixed bytes after it plus the arguments; the inner one
    // counts itself, the opcode and the arguments. Writing two bytes to an address makes four
    // arguments, so the two lengths are 11 and 6.
    return {static_cast<std::uint8_t>(argumentCount + 7),
            0x00,
            expectsReply ? std::uint8_t(0xFD) : std::uint8_t(0xFF),
            0x04,
            0x00,
            0x00,
            static_cast<std::uint8_t>(argumentCount + 2),
            opcode};
}

// Writes the pieces one after another behind the report ID of a pooled feature report and
// sends it. A missing or too short buffer is refused before anything is written.
bool sendFeature(hid::FeatureReportDevice& device, std::uint8_t reportId,
                 std::initializer_list<Piece> pieces) {
    const hid::FeatureReportDevice::Buffer report = device.featureReportBuffer();
    std::size_t size = 1;
    for (const Piece piece : pieces)
        size += piece.size();
    if (!report || report->size() < size)
        return false;
    auto place = report->begin() + 1;
    for (const Piece piece : pieces)
        place = std::copy(piece.begin(), piece.end(), place);
    // The guard lives only inside the lambda, so it is gone before the last error is set below and
    // cannot disturb it.
    const hid::FeatureReportDevice::AsyncOpResult result = [&] {
        const StalledRequestGuard guard;
        return device.setFeature(reportId, report).get();
    }();
    // The caller tells a chip that refused from one that has gone by the system's error.
    if (!result.success)
        SetLastError(result.error);
    return result.success;
}

} // namespace

bool sendShortCommand(hid::FeatureReportDevice& device, std::uint8_t code) {
    return sendFeature(device, commandReportId, {shortCommandFrame(code)});
}

bool writeMemory(hid::FeatureReportDevice& device, std::uint16_t address,
                 std::span<const std::uint8_t> data) {
    const std::size_t size = data.size();
    if (size != 1 && size != 2 && size != 4 && size != 7)
        return false;
    return sendFeature(
        device, commandReportId,
        {bootloaderFrameHead(false, writeMemoryOpcode, 2 + size), littleEndian(address), data});
}

// The value is written only on success; after a failure the caller still has what it passed in.
bool readMemoryByte(hid::FeatureReportDevice& device, std::uint16_t address, int& value) {
    const auto [low, high] = littleEndian(address);
    const std::array<std::uint8_t, 3> arguments{low, high, 1};
    sendFeature(device, commandReportId,
                {bootloaderFrameHead(true, readMemoryOpcode, arguments.size()), arguments});
    // The answer is fetched by a separate request, so the chip gets time to prepare it.
    Sleep(responseDelayMs);

    const hid::FeatureReportDevice::Buffer report = device.featureReportBuffer();
    if (!report)
        return false;
    const hid::FeatureReportDevice::AsyncOpResult result = [&] {
        const StalledRequestGuard guard;
        return device.getFeature(commandReportId, report).get();
    }();
    if (!result.success)
        return false;
    const std::vector<std::uint8_t>& response = *report;
    if (response.size() > responseStatusOffset && response[responseStatusOffset] == noDataStatus) {
        qCritical("Error getting chip type: Device reported no data to send.");
        return false;
    }
    // The value lies at index 11, so a response needs at least 12 bytes; a shorter one counts as a
    // failed read.
    if (response.size() <= responseValueOffset)
        return false;
    value = response[responseValueOffset];
    return true;
}

// Carries no arguments: the flash address, the RAM source and the length must already stand in the
// chip's parameter block.
bool sendCommit(hid::FeatureReportDevice& device) {
    return sendFeature(device, commandReportId, {bootloaderFrameHead(false, commitOpcode, 0)});
}

bool sendErase(hid::FeatureReportDevice& device) {
    const std::array<std::uint8_t, 3> eraseArguments{0x00, 0x00, 0x00};
    return sendFeature(
        device, commandReportId,
        {bootloaderFrameHead(false, eraseOpcode, eraseArguments.size()), eraseArguments});
}

// A data packet has no bootloader frame head, just six bytes with the offset in the first two. A
// full packet makes a report of 1 + 6 + 256 = 263 bytes, which the buffer must hold.
bool sendDataPacket(hid::FeatureReportDevice& device, std::uint16_t offset,
                    std::span<const std::uint8_t> bytes) {
    if (bytes.size() > maxPacketDataSize)
        return false;
    const auto [low, high] = littleEndian(offset);
    const std::array<std::uint8_t, 6> head{low, high, 0x00, 0x00, 0x00, 0x01};
    return sendFeature(device, dataReportId, {head, bytes});
}

int readChipId(hid::FeatureReportDevice& device) {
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

// A register that reads 0 and a failed read look the same to the caller; Flasher refuses to go on
// in either case.
int readChipRevision(hid::FeatureReportDevice& device) {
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

// The addresses depend on both ID and revision: 13 with revision 2 has its buffer at 0xC771, with
// revision 3 at 0xBB5C. A new chip needs its own row here, and readChipId has to accept its ID.
constexpr ChipParameterRow chipParameterTable[] = {
    {12, 2, {0xC44A, 0xC764}, "C0 VMI found"},
    {12, 3, {0xC42D, 0xD312}, "D0 VMI found"},
    {13, 2, {0xC451, 0xC771}, "C0 VMI found"},
    {13, 3, {0xB53A, 0xBB5C}, "D0 VMI found"},
};

} // namespace

// The outputs are set only when a row matches; otherwise they keep their old values. An ID other
// than 12 or 13 fails without a log line.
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

} // namespace avnera
