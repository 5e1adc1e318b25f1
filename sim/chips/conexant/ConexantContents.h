#pragma once

#include "sim/chips/Memory.h"
#include "sim/chips/conexant/ConexantFamily.h"

#include <QJsonObject>

#include <array>

namespace sim {

// What a simulated Conexant chip holds when it is powered on: the scenario's "memories", with the
// EEPROM sized by "eepromSizeCode", and the identity fields ("chipVersion", "chipCode",
// "firmwareVersion", "patchVersion", "eepromMagic", …) written into its registers and EEPROM.
// The EEPROM size code register holds the code of the EEPROM the chip has unless
// "reportedEepromSizeCode" says otherwise. Throws ScenarioError naming the field and its value.
std::array<Memory, 5> conexantContents(const ConexantFamily& family, const QJsonObject& config);

// The size code of an EEPROM of `size` bytes: log2(size) - 8, 0 below 256 bytes.
std::uint8_t eepromSizeCodeOf(std::size_t size);

} // namespace sim
