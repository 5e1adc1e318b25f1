#pragma once

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sim {

// A Conexant chip's EEPROM writes that do not take: the chip acknowledges them, and the EEPROM
// keeps its old bytes. They are the write frames that start at or beyond `from`, the first
// `count` of them or all.
class LostEepromWrites {
public:
    // From the chip's "lostEepromWrites": {"from": address, "count": writes}; none when the
    // field is missing. Throws ScenarioError naming a bad value.
    static std::optional<LostEepromWrites> fromJson(const QJsonObject& config);

    // Whether a write frame starting at EEPROM byte `offset` is lost; a lost one is counted.
    bool loses(std::size_t offset);
    std::uint64_t lost() const { return lost_; }

private:
    std::uint64_t from_ = 0;
    std::optional<std::uint64_t> count_;
    std::uint64_t lost_ = 0;
};

} // namespace sim
