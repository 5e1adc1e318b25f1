#pragma once

// What SpimemInfo learns from the SFS headers in a CX20805's flash.

#include <cstddef>
#include <cstdint>

namespace cxaudio {

struct SpimemInfoRecord {
    std::uint32_t version = 0;
    // What the planner counts partitions by; an old file system has none to plan for.
    std::uint32_t partitions = 0;
    // How the flash is laid out, old file systems too.
    std::uint32_t partitionCount = 0;
    std::uint16_t partitionSize = 0;
    std::uint16_t sfsSize = 0;
    // The block of the header found valid: an upgrade writes the other partition.
    std::uint32_t activePartition = 0;
    std::uint16_t populatedStart = 0;
    std::uint16_t populatedSize = 0;
    std::uint16_t filesStart = 0;
    std::uint16_t filesSize = 0;
    std::uint16_t storageStart = 0;
    std::uint16_t storageSize = 0;
};

static_assert(sizeof(SpimemInfoRecord) == 32);
static_assert(offsetof(SpimemInfoRecord, partitionCount) == 8);
static_assert(offsetof(SpimemInfoRecord, partitionSize) == 12);
static_assert(offsetof(SpimemInfoRecord, sfsSize) == 14);
static_assert(offsetof(SpimemInfoRecord, activePartition) == 16);
static_assert(offsetof(SpimemInfoRecord, populatedStart) == 20);
static_assert(offsetof(SpimemInfoRecord, storageSize) == 30);

} // namespace cxaudio
