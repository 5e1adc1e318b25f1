/*
 * Models the flash as a Memory image whose blank bytes are 0xFF, built from a JSON description
 * that must come to whole blocks. Reads pass straight through, erase overwrites one block, and
 * program merges new bytes into the held ones. Ranges are handed to Memory as given, so a caller
 * asks contains first.
 */
#include "sim/chips/cx20805/SpiFlash.h"

#include "sim/chips/HexNumber.h"
#include "sim/scenario/JsonFields.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace sim {
namespace {

constexpr std::uint8_t erased = 0xFF;

} // namespace

SpiFlash::SpiFlash(Memory memory)
    : memory_(std::move(memory)) {}

SpiFlash SpiFlash::fromJson(const QJsonObject& description, std::size_t defaultSize) {
    QJsonObject sized = description;
    // The default goes into a copy, so that the parser and the refusal below both see the size in
    // effect.
    if (!sized.contains(QStringLiteral("size")))
        sized.insert(QStringLiteral("size"), static_cast<qint64>(defaultSize));
    Memory memory = Memory::fromJson(sized);
    if (memory.size() == 0 || memory.size() % blockSize != 0)
        json::refuse(QStringLiteral("size"), sized.value(QStringLiteral("size")),
                     QStringLiteral("not a whole number of 4096-byte blocks"));
    return SpiFlash(std::move(memory));
}

bool SpiFlash::contains(std::size_t address, std::size_t count) const {
    return memory_.contains(address, count);
}

void SpiFlash::read(std::size_t address, std::span<std::uint8_t> out) const {
    memory_.read(address, out);
}

void SpiFlash::erase(std::size_t address) {
    const std::vector<std::uint8_t> block(blockSize, erased);
    memory_.write(address, block);
}

std::optional<std::size_t> SpiFlash::program(std::size_t address,
                                             std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> held(bytes.size());
    memory_.read(address, held);
    // Searched before the loop below changes the bytes: afterwards, freshly programmed ones would
    // count as not erased too.
    const auto notErased = std::ranges::find_if(held, [](std::uint8_t b) { return b != erased; });
    // Bits only go from 1 to 0: 0xF0 programmed with 0x3C ends as 0x30.
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i] &= bytes[i];
    memory_.write(address, held);
    if (notErased == held.end())
        return std::nullopt;
    // Programming at 0x1000 where the third byte held 0x7F gives 0x1002.
    return address + static_cast<std::size_t>(notErased - held.begin());
}

QJsonObject SpiFlash::toJson() const {
    QJsonArray blocks;
    const auto& bytes = memory_.bytes();
    // The size is a multiple of blockSize, so the last block ends exactly at the end of the bytes.
    for (std::size_t address = 0; address < bytes.size(); address += blockSize) {
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(address);
        const auto end = begin + blockSize;
        if (std::find_if(begin, end, [](std::uint8_t b) { return b != erased; }) == end)
            continue;
        blocks.append(
            QJsonObject{{QStringLiteral("address"), QString::fromStdString(hexNumber(address, 6))},
                        {QStringLiteral("hex"), json::hexText({begin, end})}});
    }
    return {{QStringLiteral("size"), static_cast<qint64>(bytes.size())},
            {QStringLiteral("blocks"), blocks}};
}

} // namespace sim
