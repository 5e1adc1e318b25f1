/*
 * Keeps a chip's bytes in a vector whose size is fixed at construction, and converts them from and
 * to scenario JSON. Reads and writes both pass through one range check before copying, and loading
 * from JSON uses the same write, so a block that doesn't fit is found there and turned into a
 * ScenarioError.
 */
#include "sim/chips/Memory.h"

#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <QJsonArray>

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint64_t largestMemory = 64 * 1024 * 1024;

} // namespace

Memory::Memory(std::size_t size, std::uint8_t fill)
    : bytes_(size, fill) {}

Memory Memory::fromJson(const QJsonObject& description) {
    const auto size = json::unsignedValue(description, QStringLiteral("size"), 0, largestMemory);
    const auto fill = json::unsignedValue(description, QStringLiteral("fill"), 0xFF, 0xFF);
    Memory memory(size, static_cast<std::uint8_t>(fill));
    // Blocks are written in list order over the fill, so where two overlap the later one wins.
    for (const auto& entry : json::array(description, QStringLiteral("blocks"))) {
        const QJsonObject block = entry.toObject();
        const auto address =
            json::unsignedValue(block, QStringLiteral("address"), 0, largestMemory);
        const auto bytes =
            json::hexBytes(block.value(QStringLiteral("hex")).toString(), QStringLiteral("hex"));
        if (!memory.write(address, bytes))
            throw ScenarioError("memory block at " + std::to_string(address) +
                                " reaches past the memory's " + std::to_string(size) + " bytes");
    }
    return memory;
}

QJsonObject Memory::toJson() const {
    return {{QStringLiteral("size"), static_cast<qint64>(bytes_.size())},
            {QStringLiteral("hex"), json::hexText(bytes_)}};
}

bool Memory::contains(std::size_t address, std::size_t count) const {
    // Compares with the space left rather than adding, because address + count could wrap around.
    // With 256 bytes, address 250 allows a count of 6 but not 7, and address 256 allows only 0.
    return address <= bytes_.size() && count <= bytes_.size() - address;
}

bool Memory::read(std::size_t address, std::span<std::uint8_t> out) const {
    if (!contains(address, out.size()))
        return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(address), out.size(), out.begin());
    return true;
}

bool Memory::write(std::size_t address, std::span<const std::uint8_t> in) {
    if (!contains(address, in.size()))
        return false;
    std::copy(in.begin(), in.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(address));
    return true;
}

} // namespace sim
