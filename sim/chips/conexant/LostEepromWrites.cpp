/*
 * Decides for each EEPROM write frame whether it gets lost, from a start address and an optional
 * limit read from the scenario.
 */
#include "sim/chips/conexant/LostEepromWrites.h"

#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

namespace sim {

namespace {
const QString field = QStringLiteral("lostEepromWrites");
} // namespace

std::optional<LostEepromWrites> LostEepromWrites::fromJson(const QJsonObject& config) {
    if (!config.contains(field))
        return std::nullopt;
    try {
        const QJsonObject entry = json::object(config, field);
        LostEepromWrites writes;
        writes.from_ = json::unsignedValue(entry, QStringLiteral("from"), 0, 0x1FFFF);
        if (entry.contains(QStringLiteral("count")))
            writes.count_ = json::unsignedValue(entry, QStringLiteral("count"), 0, UINT32_MAX);
        return writes;
    } catch (const ScenarioError& e) {
        throw ScenarioError("field \"lostEepromWrites\": " + std::string(e.what()));
    }
}

// Each call that returns true uses up one loss, so ask once per frame. With from 0x100 and count
// 2, frames at 0x80, 0x100, 0x120 and 0x140 give kept, lost, lost, kept.
bool LostEepromWrites::loses(std::size_t offset) {
    if (offset < from_ || (count_ && lost_ == *count_))
        return false;
    ++lost_;
    return true;
}

} // namespace sim
