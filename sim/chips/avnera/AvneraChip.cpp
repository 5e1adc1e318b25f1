/*
 * Models the device around the bootloader session: it sorts reports by mode and report ID and
 * switches between two USB devices. Whether bootloader_ holds a session is the mode; there is no
 * separate flag. The exit command creates the session and the reset command destroys it, each
 * before switchMode picks the device to come back as. The non-volatile memory, the log and the
 * packet count belong to the chip and outlast a session, while the session's RAM does not.
 */
#include "sim/chips/avnera/AvneraChip.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/HexNumber.h"
#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"
#include "sim/scenario/UsbDescriptionReader.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint8_t commandReport = 0xFF;
constexpr std::uint8_t dataReport = 0xE4;
constexpr std::uint8_t exitCode = 0x0A;
constexpr std::uint8_t resetCode = 0x05;
// Report ID and the largest data packet.
constexpr std::uint16_t protocolFeatureLength = 263;

// An empty description gives 128 KiB of 0xFF, the value that an erase leaves behind.
Memory nonVolatileFrom(const QJsonObject& config) {
    const QJsonObject description = json::object(config, QStringLiteral("memory"));
    return description.isEmpty() ? Memory(128 * 1024, 0xFF) : Memory::fromJson(description);
}

// Builds the default device as JSON, so that scenario fields can replace parts of it before the
// reader checks the result as a whole.
UsbDescription bootloaderDescription(const AvneraChipSettings& settings) {
    QJsonObject device{
        {QStringLiteral("vendorId"), 0x170D},
        {QStringLiteral("productId"), settings.client ? 0x0101 : 0x0100},
        {QStringLiteral("product"), QStringLiteral("Bootloader")},
        {QStringLiteral("composite"), false},
        {QStringLiteral("interfaces"),
         QJsonArray{QJsonObject{{QStringLiteral("collections"),
                                 QJsonArray{QJsonObject{{QStringLiteral("inputReportLength"), 0},
                                                        {QStringLiteral("outputReportLength"), 0},
                                                        {QStringLiteral("featureReportLength"),
                                                         protocolFeatureLength}}}}}}}};
    // insert replaces a whole top-level value: a given "interfaces" displaces the default array
    // with its feature report length instead of being merged into it.
    for (auto it = settings.bootloaderFields.begin(); it != settings.bootloaderFields.end(); ++it)
        device.insert(it.key(), it.value());
    try {
        UsbDescription description = UsbDescriptionReader::read(device);
        description.mode = ChipMode::Bootloader;
        return description;
    } catch (const ScenarioError& e) {
        // Names the scenario field, since the reader sees only the combined device and not where
        // its values came from.
        throw ScenarioError(std::string("field \"bootloader\": ") + e.what());
    }
}

// One collection that can hold a full packet is enough: 7 header bytes and 256 data bytes make
// 263.
bool carriesTheProtocol(const UsbDescription& description) {
    return std::ranges::any_of(description.interfaces, [](const auto& usbInterface) {
        return std::ranges::any_of(usbInterface.collections, [](const auto& collection) {
            return collection.capabilities.featureReportLength >= protocolFeatureLength;
        });
    });
}

} // namespace

// settings_ has to stay declared before bootloaderDescription_, which is built from it.
AvneraChip::AvneraChip(const QJsonObject& config)
    : settings_(AvneraChipSettings::read(config))
    , bootloaderDescription_(bootloaderDescription(settings_))
    , nonVolatile_(nonVolatileFrom(config)) {}

// The product's device is checked and kept even if the chip starts in the bootloader, because the
// reset command returns to it. In that case the session is created here, without an exit command
// in the log.
UsbDescription AvneraChip::attach(UsbDescription described) {
    if (!carriesTheProtocol(described))
        throw ScenarioError("an Avnera chip's device needs a collection with feature reports of "
                            "at least 263 bytes");
    normalDescription_ = std::move(described);
    if (!settings_.startInBootloader)
        return normalDescription_;
    bootloader_.emplace(settings_, nonVolatile_, log_);
    return bootloaderDescription_;
}

void AvneraChip::outputReport(ChipPort& port, std::size_t, std::span<const std::uint8_t>) {
    port.violation("output report; the chip takes feature reports only");
}

// An empty report is treated as report ID 0 and so ends in the violation.
bool AvneraChip::setFeature(ChipPort& port, std::size_t, std::span<const std::uint8_t> report) {
    const std::uint8_t reportId = report.empty() ? 0 : report[0];
    if (reportId == commandReport)
        return bootloader_ ? bootloaderCommand(port, report) : normalCommand(port, report);
    if (reportId == dataReport)
        return dataPacket(port, report);
    port.violation("feature report " + hexNumber(reportId, 2) + " written");
    return false;
}

// Only the command report can be read, and only while a session exists to fill it.
bool AvneraChip::getFeature(ChipPort& port, std::size_t, std::span<std::uint8_t> report) {
    const std::uint8_t reportId = report.empty() ? 0 : report[0];
    if (reportId != commandReport || !bootloader_) {
        port.violation("feature report " + hexNumber(reportId, 2) + " read in " +
                       (bootloader_ ? "the bootloader" : "normal mode"));
        return false;
    }
    return bootloader_->respond(port, report);
}

bool AvneraChip::getInputReport(ChipPort& port, std::size_t, std::span<std::uint8_t>) {
    port.violation("input report requested; the chip answers feature reports only");
    return false;
}

QJsonObject AvneraChip::state() const {
    QJsonArray log;
    for (const auto& line : log_)
        log.append(QString::fromStdString(line));
    return {{QStringLiteral("mode"),
             bootloader_ ? QStringLiteral("bootloader") : QStringLiteral("normal")},
            {QStringLiteral("chipId"), settings_.chipId},
            {QStringLiteral("revision"), settings_.revision},
            {QStringLiteral("packets"), static_cast<qint64>(packets_)},
            {QStringLiteral("log"), log},
            {QStringLiteral("memoryDigestsAtReset"), memoryDigestsAtReset_},
            {QStringLiteral("memory"), nonVolatile_.toJson()}};
}

// Exit is the one command taken here. A parse error, a message or another code records a
// violation, whereas an exit refused by the settings fails silently.
bool AvneraChip::normalCommand(ChipPort& port, std::span<const std::uint8_t> report) {
    const AvneraFrame frame = AvneraFrame::parse(report);
    if (!frame.error.empty()) {
        port.violation(frame.error);
        return false;
    }
    if (frame.kind == AvneraFrame::Kind::Message) {
        port.violation("bootloader message with opcode " + hexNumber(frame.opcode, 2) +
                       " in normal mode");
        return false;
    }
    if (frame.code != exitCode) {
        port.violation("short command " + hexNumber(frame.code, 2) + " in normal mode");
        return false;
    }
    if (settings_.refused.contains(AvneraRequest::Exit))
        return false;
    // The new session starts with fresh RAM and both ID registers unread. It has to exist before
    // switchMode, which would otherwise bring the normal device back.
    bootloader_.emplace(settings_, nonVolatile_, log_);
    switchMode(port, "exit");
    return true;
}

// Messages go on to the session; reset is the one short command taken. It passes accepts as well,
// so a reset during a running commit or erase is turned down and the session lives on.
bool AvneraChip::bootloaderCommand(ChipPort& port, std::span<const std::uint8_t> report) {
    const AvneraFrame frame = AvneraFrame::parse(report);
    if (!frame.error.empty()) {
        port.violation(frame.error);
        return false;
    }
    if (frame.kind == AvneraFrame::Kind::Message)
        return bootloader_->message(port, frame);
    if (frame.code != resetCode) {
        port.violation("short command " + hexNumber(frame.code, 2) + " in the bootloader");
        return false;
    }
    if (!bootloader_->accepts(port, AvneraRequest::Reset))
        return false;
    // fromRawData does not copy, so the memory must stay in place and unchanged until the hash is
    // computed.
    const std::vector<std::uint8_t>& memory = nonVolatile_.bytes();
    memoryDigestsAtReset_.append(QString::fromLatin1(
        QCryptographicHash::hash(
            QByteArray::fromRawData(reinterpret_cast<const char*>(memory.data()),
                                    int(memory.size())),
            QCryptographicHash::Sha1)
            .toHex()));
    // Clearing comes before switchMode appends "reset", so that entry begins the new log.
    if (!settings_.keepLog)
        log_.clear();
    // Drops the RAM, the pending read and the busy time. It must follow the last use of the
    // session and precede switchMode, which then finds none and picks the normal device.
    bootloader_.reset();
    switchMode(port, "reset");
    return true;
}

// Packets count whether or not the session accepts them, and the count runs on across sessions.
// With unplugAfterPackets at 3, the third packet is still handled before the chip leaves the bus.
// An unset value equals no count, so the chip stays.
bool AvneraChip::dataPacket(ChipPort& port, std::span<const std::uint8_t> report) {
    if (!bootloader_) {
        port.violation("data packet in normal mode");
        return false;
    }
    const bool accepted = bootloader_->packet(port, report);
    if (++packets_ == settings_.unplugAfterPackets)
        port.leaveBus();
    return accepted;
}

// bootloader_ must already be in its new state, since it decides which device comes back.
void AvneraChip::switchMode(ChipPort& port, const std::string& command) {
    log_.push_back(command);
    port.reEnumerate(bootloader_ ? bootloaderDescription_ : normalDescription_, settings_.away);
}

} // namespace sim
