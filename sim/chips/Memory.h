#pragma once

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// A chip's memory: a fixed number of bytes, every access checked against its size.
class Memory {
public:
    explicit Memory(std::size_t size = 0, std::uint8_t fill = 0xFF);

    // {"size": n, "fill": byte, "blocks": [{"address": a, "hex": "0102..."}]}; blocks must lie
    // inside the memory.
    static Memory fromJson(const QJsonObject& description);
    // {"size": n, "hex": "..."}: the whole contents.
    QJsonObject toJson() const;

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    bool contains(std::size_t address, std::size_t count) const;
    // Both refuse (return false, change nothing) an access that reaches outside the memory.
    bool read(std::size_t address, std::span<std::uint8_t> out) const;
    bool write(std::size_t address, std::span<const std::uint8_t> in);

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace sim
