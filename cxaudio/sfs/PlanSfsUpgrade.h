#pragma once

// The upgrade planner: from what the image holds and what the flash holds, the kind of upgrade
// and the plan that carries it out.

#include "cxaudio/core/SpimemInfoRecord.h"
#include "cxaudio/sfs/SfsImageInfo.h"
#include "cxaudio/sfs/SfsUpgradePlan.h"

#include <cstdint>

namespace cxaudio {

// Upgrade flags: write the image, read it back and compare.
constexpr std::uint32_t sfsUpgradeWrite = 0x1;
constexpr std::uint32_t sfsUpgradeVerify = 0x2;

// Fills `plan` when given; without one only checks that an upgrade type exists. Gives 49 for
// null records, more than two partitions on either side, and for a plan: an image without END
// block, or block numbers that do not fit.
std::int32_t PlanSfsUpgrade(std::uint32_t flags, const SfsImageInfo* image,
                            const SpimemInfoRecord* flash, SfsUpgradePlan* plan);

} // namespace cxaudio
