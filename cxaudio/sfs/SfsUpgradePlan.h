#pragma once

// Which image blocks an SFS upgrade writes to which flash blocks, and in what order it writes,
// verifies, validates and invalidates.

#include "cxaudio/sfs/SfsImageInfo.h"

#include <cstddef>
#include <cstdint>

namespace cxaudio {

enum SfsPlanCommand : std::int32_t {
    SfsPlanNothing = 0,
    SfsPlanVerifyPrimary = 0x100,
    SfsPlanVerifySecondary = 0x110,
    SfsPlanVerifyPrimaryOnly = 0x120,
    SfsPlanWritePrimary = 0x200,
    SfsPlanWriteSecondary = 0x210,
    SfsPlanWritePrimaryOnly = 0x220,
    SfsPlanValidateHeader0 = 0x300,
    SfsPlanValidateHeader1 = 0x310,
    SfsPlanInvalidateHeader0 = 0x400,
    SfsPlanInvalidateHeader1 = 0x410,
};

// Image blocks to flash blocks; a destination with a count of 0 is not part of the copy.
struct SfsCopyOperation {
    SfsExtent source;
    SfsExtent primary;
    SfsExtent secondary;

    bool operator==(const SfsCopyOperation&) const = default;
};

// The partition chosen by a plan for a flash of two partitions.
constexpr std::uint32_t sfsPlanPartitionChosen = 0x1;

struct SfsUpgradePlan {
    static constexpr std::size_t maxCommands = 20;
    static constexpr std::size_t maxCopies = 8;

    std::int32_t upgradeType = 0;
    std::int32_t commandCount = 0;
    std::int32_t commands[maxCommands] = {};
    std::int32_t copyCount = 0;
    SfsCopyOperation copies[maxCopies] = {};
    std::uint16_t totalBlocks = 0;
    std::uint32_t flags = 0;
};

static_assert(sizeof(SfsCopyOperation) == 12);
static_assert(offsetof(SfsUpgradePlan, commandCount) == 4);
static_assert(offsetof(SfsUpgradePlan, commands) == 8);
static_assert(offsetof(SfsUpgradePlan, copyCount) == 88);
static_assert(offsetof(SfsUpgradePlan, copies) == 92);
static_assert(offsetof(SfsUpgradePlan, totalBlocks) == 188);
static_assert(offsetof(SfsUpgradePlan, flags) == 192);
static_assert(sizeof(SfsUpgradePlan) == 196);

} // namespace cxaudio
