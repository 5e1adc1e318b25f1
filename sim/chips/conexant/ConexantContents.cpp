/*
 * Builds the five memories a chip powers on with from a scenario's JSON. The EEPROM size is
 * settled first, because the memories are created with it. The identity fields are then written
 * over whatever the memories' own blocks gave, and one register bit is cleared last. The steps
 * share a single array of memories, indexed by memory type and changed in place. Input that does
 * not fit the chip ends in a ScenarioError, so a caller gets either complete contents or none.
 */
#include "sim/chips/conexant/ConexantContents.h"

#include "sim/chips/HexNumber.h"
#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <map>
#include <vector>

namespace sim {
namespace {

// Memory type numbers, used directly as indices into the arrays of five.
constexpr std::size_t eeprom = 0;
constexpr std::size_t registers = 1;
// 128 KiB, the most a frame's address reaches.
constexpr std::uint64_t largestEepromSizeCode = 9;

using Bytes = std::vector<std::uint8_t>;

// The scenario's "memories" by type number, each as sim::Memory reads it, sized as the family's
// memory type unless it says otherwise.
std::array<Memory, 5> memoriesFrom(const ConexantFamily& family, const QJsonObject& config,
                                   std::optional<std::size_t> eepromSize) {
    const QString field = QStringLiteral("memories");
    const QJsonObject described = json::object(config, field);
    // Keys are checked up front because the loop below looks up only "0" to "4": a key such as "5"
    // or "00" would otherwise be ignored without a word.
    for (const QString& key : described.keys()) {
        if (key.size() != 1 || key[0] < u'0' || key[0] > u'4')
            json::refuse(field, key, QStringLiteral("not a memory type 0 to 4"));
    }
    std::array<Memory, 5> memories;
    for (std::size_t type = 0; type < memories.size(); ++type) {
        const QString key = QString::number(type);
        try {
            QJsonObject memory = json::object(described, key);
            const std::size_t size = type == eeprom && eepromSize
                                         ? *eepromSize
                                         : std::size_t(family.memoryTypes[type].size);
            // A size written in the scenario wins over the default. It cannot contradict
            // "eepromSizeCode" here, since eepromSizeFrom has already refused such a pair.
            if (!memory.contains(QStringLiteral("size")))
                memory.insert(QStringLiteral("size"), static_cast<qint64>(size));
            memories[type] = Memory::fromJson(memory);
        } catch (const ScenarioError& e) {
            // Adds the type number, so that the message tells which of the five memories was
            // wrong.
            throw ScenarioError("field \"memories\": memory type " + key.toStdString() + ": " +
                                e.what());
        }
    }
    return memories;
}

// Without the field the result is empty, which leaves the EEPROM to the size in "memories" or,
// failing that, to the family's.
std::optional<std::size_t> eepromSizeFrom(const QJsonObject& config) {
    const QString field = QStringLiteral("eepromSizeCode");
    if (!config.contains(field))
        return std::nullopt;
    const auto code = json::unsignedValue(config, field, 0, largestEepromSizeCode);
    const auto given = json::object(config, QStringLiteral("memories"))
                           .value(QStringLiteral("0"))[QStringLiteral("size")];
    // The inverse of eepromSizeCodeOf: code 0 gives 256 bytes, code 5 gives 8192 and code 9 gives
    // 131072.
    const std::size_t size = std::size_t(1) << (code + 8);
    // JSON numbers are doubles, and sizes this small are exact in them. An absent "size" is
    // undefined and passes; one that is not a number reads as 0 and is refused.
    if (!given.isUndefined() && given.toDouble() != double(size))
        json::refuse(field, config.value(field),
                     QStringLiteral("not the code of the %1-byte EEPROM that \"memories\" gives")
                         .arg(given.toDouble()));
    return size;
}

// Whether the scenario's blocks of memory type `type` give the byte at `address`; the blocks
// were read, and checked, with the memories.
bool givenByBlocks(const QJsonObject& config, std::size_t type, std::uint32_t address) {
    // Qt turns a missing or mistyped value into an empty object or array, so a scenario without
    // memories or blocks simply ends in false.
    const QJsonObject memory =
        config.value(QStringLiteral("memories")).toObject().value(QString::number(type)).toObject();
    for (const auto& entry : memory.value(QStringLiteral("blocks")).toArray()) {
        const QJsonObject block = entry.toObject();
        const auto start = json::unsignedValue(block, QStringLiteral("address"), 0, UINT32_MAX);
        const auto count =
            json::hexBytes(block.value(QStringLiteral("hex")).toString(), QStringLiteral("hex"))
                .size();
        // The first test keeps the unsigned subtraction from wrapping. A block of 4 bytes at
        // 0x1290 gives 0x1293 (3 < 4) but not 0x1294.
        if (address >= start && address - start < count)
            return true;
    }
    return false;
}

// Bytes of the form "AA.BB.CC.DD" (or with another separator), in the order written.
Bytes versionBytes(const QJsonObject& config, const QString& field, int count, QChar separator) {
    const QString text = config.value(field).toString();
    const QStringList parts = text.split(separator);
    Bytes bytes;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // The length test makes "1" invalid where "01" is meant. Stopping early leaves `bytes`
        // short, which the check below turns into a refusal.
        if (!ok || part.size() != 2)
            break;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // Both counts matter. "01.02.03.04.zz" yields four good bytes from five parts, and
    // "01.02.03.xyz" has four parts but only three good bytes.
    if (parts.size() != count || int(bytes.size()) != count) {
        QStringList pattern;
        for (int i = 0; i < count; ++i)
            pattern.append(QStringLiteral("XX"));
        json::refuse(field, config.value(field),
                     QStringLiteral("not of the form %1 in hexadecimal digits")
                         .arg(pattern.join(separator)));
    }
    return bytes;
}

// Writes the identity fields into the registers, refusing a field that names a register the
// family has not, or one that another field sets too.
class IdentityWriter {
public:
    IdentityWriter(const ConexantFamily& family, const QJsonObject& config,
                   std::array<Memory, 5>& memories)
        : family_(family)
        , config_(config)
        , memories_(memories) {}

    // The firmware version must be written before the patch version, because patchVersionRegister
    // reads it back from the registers to choose the address.
    void write() {
        const ConexantRegisters& r = family_.registers;
        writeByte("chipVersion", r.chipVersion);
        writeByte("chipCode", r.chipCode);
        writeByte("chipVariant", r.chipVariant);
        if (has("firmwareVersion")) {
            const Bytes shown = versionBytes(config_, key("firmwareVersion"), 4, u'.');
            // The chip keeps each pair of numbers low byte first.
            writeBytes("firmwareVersion", r.firmwareVersion,
                       {shown[1], shown[0], shown[3], shown[2]});
        }
        if (has("patchVersion"))
            writeBytes("patchVersion", patchVersionRegister(),
                       versionBytes(config_, key("patchVersion"), 3, u'-'));
        writeEepromSizeCode();
        writeEepromHeader();
    }

private:
    static QString key(const char* field) { return QLatin1String(field); }
    bool has(const char* field) const { return config_.contains(key(field)); }

    [[noreturn]] void refuse(const char* field, const QString& problem) const {
        json::refuse(key(field), config_.value(key(field)), problem);
    }

    // An absent field leaves the register as the memories filled it, and a family without that
    // register is then no error.
    void writeByte(const char* field, std::optional<std::uint32_t> address) {
        if (has(field))
            writeBytes(
                field, address,
                {static_cast<std::uint8_t>(json::unsignedValue(config_, key(field), 0, 0xFF))});
    }

    // Checks in turn that the register exists, that no other field has claimed any of its bytes,
    // and that the bytes fit the memory. Each refusal throws, so the claims made before it do no
    // harm.
    void writeBytes(const char* field, std::optional<std::uint32_t> address, const Bytes& bytes) {
        if (!address)
            refuse(field, QStringLiteral("not held by any register of a %1 chip")
                              .arg(QString::fromStdString(family_.kind)));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Claims are per byte, so partial overlaps are found too. On a CX2076x, "chipVersion"
            // is register 0x1002 and "firmwareVersion" covers 0x1001 to 0x1004: giving both is
            // refused even if the values agree.
            const auto [owner, fresh] = owners_.emplace(*address + i, field);
            if (!fresh)
                refuse(field, QStringLiteral("set in register %1, which \"%2\" sets too")
                                  .arg(QString::fromStdString(hexNumber(*address + i, 4)),
                                       QLatin1String(owner->second)));
        }
        if (!memories_[registers].write(*address, bytes))
            refuse(field, QStringLiteral("set in register %1, beyond the chip's %2 bytes of "
                                         "memory type 1")
                              .arg(QString::fromStdString(hexNumber(*address, 4)))
                              .arg(memories_[registers].size()));
    }

    // An A1 CX2077x keeps its patch version elsewhere; it is an A1 by its firmware version.
    std::optional<std::uint32_t> patchVersionRegister() const {
        const ConexantRegisters& r = family_.registers;
        if (r.a1PatchVersion && r.firmwareVersion) {
            Bytes kept(4);
            // Reading the registers rather than the field means that a version given only through
            // the blocks of "memories" counts as well.
            memories_[registers].read(*r.firmwareVersion, kept);
            const Bytes shown{kept[1], kept[0], kept[3], kept[2]};
            if (shown >= Bytes{0, 0x07, 0, 0} && shown < Bytes{0, 0x15, 0, 0})
                return r.a1PatchVersion;
        }
        return r.patchVersion;
    }

    void writeEepromSizeCode() {
        const auto address = family_.registers.eepromSizeCode;
        // By default the chip reports its own EEPROM's code, unless the memories say otherwise.
        const bool byDefault = address && memories_[registers].contains(*address, 1) &&
                               !givenByBlocks(config_, registers, *address);
        if (!has("reportedEepromSizeCode") && !byDefault)
            return;
        // Taken from the memory as built, so it follows every way of setting the size. It is the
        // value used when the field is absent.
        const std::uint8_t own = eepromSizeCodeOf(memories_[eeprom].size());
        writeBytes("reportedEepromSizeCode", address,
                   {static_cast<std::uint8_t>(
                       json::unsignedValue(config_, key("reportedEepromSizeCode"), own, 0xFF))});
    }

    void writeEepromHeader() {
        // Unlike the size code register, these two EEPROM bytes have no default: without the
        // fields they stay as the memories gave them, and may disagree with the register.
        const std::pair<const char*, std::size_t> header[]{{"eepromMagic", 0},
                                                           {"eepromHeaderSizeCode", 1}};
        for (const auto& [field, address] : header) {
            if (!has(field))
                continue;
            const auto value = json::unsignedValue(config_, key(field), 0, 0xFF);
            if (!memories_[eeprom].write(address, Bytes{static_cast<std::uint8_t>(value)}))
                refuse(field, QStringLiteral("beyond the chip's %1-byte EEPROM")
                                  .arg(memories_[eeprom].size()));
        }
    }

    // Only references are kept, so the family, the scenario and the memories must outlive the
    // writer.
    const ConexantFamily& family_;
    const QJsonObject& config_;
    std::array<Memory, 5>& memories_;
    // The register bytes written so far, by the field that wrote them.
    std::map<std::uint32_t, const char*> owners_;
};

} // namespace

std::uint8_t eepromSizeCodeOf(std::size_t size) {
    std::uint8_t code = 0;
    // Counts how often the size can be halved above 256. For 8192, a shift by 13 still leaves 1
    // and a shift by 14 leaves 0, so the code is 5. Other sizes round down: 1000 gives 1, the code
    // of 512.
    while (size >> (code + 9) != 0)
        ++code;
    return code;
}

std::array<Memory, 5> conexantContents(const ConexantFamily& family, const QJsonObject& config) {
    std::array<Memory, 5> memories = memoriesFrom(family, config, eepromSizeFrom(config));
    IdentityWriter(family, config, memories).write();
    // Whatever the scenario fills the registers with, no chip powers on preparing its EEPROM.
    if (const auto preparation = family.registers.eepromPreparation) {
        std::uint8_t value = 0;
        // Read, mask and write back, so that the other seven bits keep what the scenario gave. A
        // register outside the memory is passed over.
        if (memories[registers].read(*preparation, std::span(&value, 1))) {
            value &= static_cast<std::uint8_t>(~ConexantRegisters::preparationBit);
            memories[registers].write(*preparation, std::span(&value, 1));
        }
    }
    return memories;
}

} // namespace sim
