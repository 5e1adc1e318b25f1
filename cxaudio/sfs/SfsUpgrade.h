#pragma once

// Carries out an SFS upgrade plan on a CX20805's flash: image blocks written to and compared with
// their flash blocks, header blocks invalidated first and validated last, so that an upgrade cut
// short leaves a header with a temporary tag instead of a valid-looking file system.

#include "cxaudio/interfaces/ICxAudioHidDevSpimem.h"
#include "cxaudio/sfs/SfsFormat.h"
#include "cxaudio/sfs/SfsUpgradePlan.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>

namespace cxaudio {

class SfsUpgrade {
public:
    using Block = std::span<std::uint8_t, sfsBlockSize>;
    // Told the bytes processed so far after each block; non-zero stops the upgrade.
    using Progress = std::function<int(std::uint32_t processed)>;

    // `temporaryTag` marks the headers while the upgrade runs. The verify buffer, of a block at
    // least, is needed only when the flags ask for verification.
    SfsUpgrade(ICxAudioHidDevSpimem& flash, std::FILE* image, std::uint32_t flags,
               std::uint32_t temporaryTag, Block writeBuffer, std::span<std::uint8_t> verifyBuffer,
               Progress progress);

    // Runs the plan's commands in order up to the first failure.
    std::int32_t Run(const SfsUpgradePlan& plan);
    std::uint32_t VerificationFailures() const { return verificationFailures_; }

private:
    std::int32_t RunCommand(std::int32_t code, const SfsUpgradePlan& plan);
    std::int32_t CopyBlocks(const SfsUpgradePlan& plan, bool secondary, bool verify);
    std::int32_t CopyBlock(std::uint32_t source, std::uint32_t destination, bool verify);
    // A header block of the image gets the temporary tag while it is being written.
    void MarkHeaderAsTemporary(std::uint32_t source);
    std::int32_t VerifyBlock(std::uint32_t destination);
    std::int32_t ValidateHeader(std::uint32_t block);
    std::int32_t InvalidateHeader(std::uint32_t block);
    std::int32_t ReadImageBlock(std::uint32_t block);
    std::int32_t WriteFlashBlock(std::uint32_t block);
    std::int32_t CountProcessedBlock();

    ICxAudioHidDevSpimem& flash_;
    std::FILE* const image_;
    const bool write_;
    const std::uint32_t temporaryTag_;
    const Block writeBuffer_;
    const std::span<std::uint8_t> verifyBuffer_;
    const Progress progress_;
    std::uint32_t processed_ = 0;
    std::uint32_t verificationFailures_ = 0;
};

} // namespace cxaudio
