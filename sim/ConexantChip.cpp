/*
 * Plays the chip behind a simulated USB device: an output report is parsed into a frame, checked,
 * applied to one of five memories and, where the family calls for it, answered with an input
 * report. attach() has to run before the first output report, since it picks the collection that
 * carries frames and may switch the frame format. A frame that breaks a rule is reported as a
 * violation, changes no memory and gets no answer. Reads and writes rely on accessError() having
 * accepted the frame before offsetOf() turns its address into a position.
 */
#include "sim/ConexantChip.h"

#include "sim/ChipPort.h"
#include "sim/ConexantCollection.h"
#include "sim/ConexantFrame.h"
#include "sim/HexNumber.h"
#include "sim/JsonFields.h"
#include "sim/ScenarioError.h"

#include <vector>

namespace sim {
namespace {

constexpr std::uint16_t likeCx20562Vendor = 0x0572;
constexpr std::uint16_t likeCx20562Product = 0x1410;
constexpr std::size_t eeprom = 0;

// The scenario's "memories" by type number, each as sim::Memory reads it, sized as the family's
// memory type unless it says otherwise.
std::array<Memory, 5> memoriesFrom(const ConexantFamily& family, const QJsonObject& config) {
    const QString field = QStringLiteral("memories");
    const QJsonObject described = json::object(config, field);
    // Checked up front, because the loop below looks up only the keys 0 to 4 and would pass over a
    // key such as "5" or "01" without a word.
    for (const QString& key : described.keys()) {
        if (key.size() != 1 || key[0] < u'0' || key[0] > u'4')
            json::refuse(field, key, QStringLiteral("not a memory type 0 to 4"));
    }
    std::array<Memory, 5> memories;
    for (std::size_t type = 0; type < memories.size(); ++type) {
        const QString key = QString::number(type);
        try {
            QJsonObject memory = json::object(described, key);
            if (!memory.contains(QStringLiteral("size")))
                memory.insert(QStringLiteral("size"),
                              static_cast<qint64>(family.memoryTypes[type].size));
            memories[type] = Memory::fromJson(memory);
        } catch (const ScenarioError& e) {
            // Memory::fromJson() isn't told which memory it reads, so the type number is added to
            // its error here.
            throw ScenarioError("field \"memories\": memory type " + key.toStdString() + ": " +
                                e.what());
        }
    }
    return memories;
}

// Names the access at the start of a violation, for example "write of 1 bytes of memory type 0 at
// 0x0010".
std::string describe(const ConexantFrame& frame) {
    return std::string(frame.write ? "write" : "read") + " of " + std::to_string(frame.count) +
           " bytes of memory type " + std::to_string(frame.memoryType) + " at " +
           hexNumber(frame.address, 4);
}

} // namespace

// memories_ is sized from family_, so family_ has to be declared before it: members are
// initialised in the order of their declaration.
ConexantChip::ConexantChip(ConexantFamily family, const QJsonObject& config)
    : family_(std::move(family))
    , memories_(memoriesFrom(family_, config)) {}

// Switches the frame format for one pair of vendor and product ID. The constructor has already
// built the memories, and they keep the sizes they got there.
UsbDescription ConexantChip::attach(UsbDescription described) {
    if (family_.kind == "cx2070x" && described.vendorId == likeCx20562Vendor &&
        described.productId == likeCx20562Product) {
        family_ = family_.likeCx20562();
        likeCx20562_ = true;
    }
    // Comes after the switch, because the report lengths passed here are then 3 and 6 instead of
    // 33 and 37.
    collection_ = conexantCollection(described, family_.kind, family_.inputReportLength,
                                     family_.outputReportLength);
    return described;
}

void ConexantChip::outputReport(ChipPort& port, std::size_t collection,
                                std::span<const std::uint8_t> report) {
    if (collection != collection_) {
        port.violation("output report on collection " + std::to_string(collection) +
                       ", which carries no frames");
        return;
    }
    const ConexantFrame frame = ConexantFrame::parse(family_, report);
    if (!frame.error.empty()) {
        port.violation(frame.error);
        return;
    }
    if (const std::string error = accessError(frame); !error.empty()) {
        port.violation(describe(frame) + ": " + error);
        return;
    }
    if (frame.write) {
        // Goes byte by byte, because a frame may run over the end of the EEPROM: with 0x800 bytes,
        // a two-byte write at 0x07FF puts its second byte at offset 0.
        for (std::size_t i = 0; i < frame.count; ++i)
            memories_[frame.memoryType].write(offsetOf(frame, i), frame.payload.subspan(i, 1));
    }
    // A read is answered in every family. The answer comes after the store, so for a write it
    // carries what the memory holds now.
    if (!frame.write || family_.answersWrites)
        answer(port, collection, frame);
}

// Returning false makes the machine end the request with DeviceFailure, here and in the two
// methods below.
bool ConexantChip::setFeature(ChipPort& port, std::size_t, std::span<const std::uint8_t>) {
    port.violation("feature report written; the chip takes output reports only");
    return false;
}

bool ConexantChip::getFeature(ChipPort& port, std::size_t, std::span<std::uint8_t>) {
    port.violation("feature report read; the chip answers with input reports only");
    return false;
}

bool ConexantChip::getInputReport(ChipPort& port, std::size_t, std::span<std::uint8_t>) {
    port.violation("input report requested; the chip sends its answers by itself");
    return false;
}

QJsonObject ConexantChip::state() const {
    QJsonObject memories;
    for (std::size_t type = 0; type < memories_.size(); ++type)
        memories.insert(QString::number(type), memories_[type].toJson());
    return {{QStringLiteral("kind"), QString::fromStdString(family_.kind)},
            {QStringLiteral("likeCx20562"), likeCx20562_},
            {QStringLiteral("memories"), memories}};
}

// Returns the first rule the frame breaks, or an empty text if it may go ahead.
std::string ConexantChip::accessError(const ConexantFrame& frame) const {
    const ConexantMemoryType& type = family_.memoryTypes[frame.memoryType];
    // The last byte decides: with a highest address of 0x1FFF, two bytes at 0x1FFF would end at
    // 0x2000 and are refused.
    if (frame.address + frame.count - 1 > type.highestAddress)
        return "beyond its highest address " + hexNumber(type.highestAddress, 4);
    const Memory& memory = memories_[frame.memoryType];
    // EEPROM addresses start over at the end of the memory, so its size sets no limit. An empty
    // one doesn't count as wrapping, since offsetOf() divides by the size.
    const bool wraps = frame.memoryType == eeprom && memory.size() > 0;
    if (!wraps && !memory.contains(frame.address - type.lowestStart, frame.count))
        return "beyond its " + std::to_string(memory.size()) + " bytes";
    if (frame.address % type.width != 0)
        return "not on a " + std::to_string(type.width) + "-byte word";
    if (frame.write && !(type.access & ConexantMemoryType::writable))
        return "the memory type takes no writes";
    return {};
}

void ConexantChip::answer(ChipPort& port, std::size_t collection,
                          const ConexantFrame& frame) const {
    const ConexantMemoryType& type = family_.memoryTypes[frame.memoryType];
    // The report has its full length and stays zero outside the ID and payload. In layout A, a
    // byte of memory type 0 gives the ID, 0 and the byte.
    std::vector<std::uint8_t> report(family_.inputReportLength, 0);
    report[0] = type.inputReportId;
    const auto payload = std::span(report).subspan(type.inputPayloadOffset, frame.count);
    for (std::size_t i = 0; i < frame.count; ++i)
        memories_[frame.memoryType].read(offsetOf(frame, i), payload.subspan(i, 1));
    port.sendInputReport(collection, std::move(report));
}

// Memory type 2 of the cx20562 starts at 0x1C00, so address 0x1C10 with index 0 gives offset 0x10.
std::size_t ConexantChip::offsetOf(const ConexantFrame& frame, std::size_t index) const {
    const std::size_t offset =
        frame.address - family_.memoryTypes[frame.memoryType].lowestStart + index;
    return frame.memoryType == eeprom ? offset % memories_[eeprom].size() : offset;
}

} // namespace sim
