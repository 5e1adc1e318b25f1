#pragma once

// An SFS image written onto a CX20805's flash: the streamer reset, the image scanned and the
// upgrade planned against what the flash holds (every destination inside the flash), then the
// plan carried out through the flash tunnel with the write protection lifted while it writes.

#include "cxaudio/device/DeviceCallbacks.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/interfaces/ICxAudioHidDevSpimem.h"
#include "cxaudio/sfs/SfsImageInfo.h"
#include "cxaudio/sfs/SfsUpgradePlan.h"
#include "platform/WindowsTypes.h"

#include <cstdint>
#include <cstdio>

namespace cxaudio {

class Cx20805FlashUpgrade {
public:
    Cx20805FlashUpgrade(ICxAudioHidDev& device, ICxAudioHidDevSpimem& flash,
                        const DeviceCallbacks& callbacks);

    // `flags`: sfsUpgradeWrite, sfsUpgradeVerify. Counts the blocks that differ.
    std::int32_t Run(std::uint32_t flags, const WCHAR* path, std::uint32_t& verificationFailures);

private:
    // Scans the image and plans its upgrade onto this flash; the plan must fit the flash.
    std::int32_t Plan(std::uint32_t flags, const WCHAR* path, SfsImageInfo& image,
                      SfsUpgradePlan& plan);
    // Opens the image and carries the plan out.
    std::int32_t CarryOut(std::uint32_t flags, const WCHAR* path, const SfsImageInfo& image,
                          const SfsUpgradePlan& plan, std::uint32_t& verificationFailures);
    // Runs the plan on the open image with the tunnel and the write protection as it needs.
    std::int32_t RunOnImage(std::uint32_t flags, std::FILE* file, const SfsImageInfo& image,
                            const SfsUpgradePlan& plan, std::uint32_t& verificationFailures);
    std::int32_t OpenTunnel();

    ICxAudioHidDev& device_;
    ICxAudioHidDevSpimem& flash_;
    const DeviceCallbacks& callbacks_;
};

} // namespace cxaudio
