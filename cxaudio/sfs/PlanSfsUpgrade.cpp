/*
 * Sorts an upgrade into a numbered type by comparing the partition layouts of image and flash,
 * then turns that type into commands and block copies. PlanSfsUpgrade picks the type, derives
 * block numbers through ImageLayout and passes them to one of the Plan functions, which fill a
 * shared PlanBuilder. The order of the builder calls is the order of the steps in the plan. A
 * range that does not fit is remembered rather than stopping the work, and the caller's plan is
 * written only after the final check.
 */
#include "cxaudio/sfs/PlanSfsUpgrade.h"

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsFormat.h"

#include <cstdint>
#include <initializer_list>

namespace cxaudio {
namespace {

// Flash block numbers are 16 bits wide in the plan.
constexpr std::int64_t flashBlockLimit = 0x10000;
constexpr std::int64_t maxTotalBlocks = 0xFFFF;

// Builds a plan from numbers taken from untrusted records: every range is checked before it is
// narrowed, and a range that does not fit spoils the plan instead of wrapping.
class PlanBuilder {
public:
    PlanBuilder(std::int32_t type, bool write, bool verify)
        : write_(write)
        , verify_(verify) {
        plan_.upgradeType = type;
    }

    // A write or verify code becomes 0 when its flag is off.
    void WriteCode(std::int32_t code) { Command(write_ ? code : SfsPlanNothing); }
    void VerifyCode(std::int32_t code) { Command(verify_ ? code : SfsPlanNothing); }
    // A code of SfsPlanNothing is appended too, so a switched-off step still takes a slot and
    // counts against maxCommands.
    void Command(std::int32_t code) {
        if (plan_.commandCount == std::int32_t{SfsUpgradePlan::maxCommands}) {
            fits_ = false;
            return;
        }
        plan_.commands[plan_.commandCount++] = code;
    }

    void ToPrimary(std::int64_t source, std::int64_t count, std::int64_t destination) {
        Copy({Source(source, count), Destination(destination, count), {}});
    }
    void ToSecondary(std::int64_t source, std::int64_t count, std::int64_t destination) {
        Copy({Source(source, count), {}, Destination(destination, count)});
    }

    void Total(std::int64_t blocks) {
        if (blocks < 0 || blocks > maxTotalBlocks) {
            fits_ = false;
            return;
        }
        plan_.totalBlocks = static_cast<std::uint16_t>(blocks);
    }
    void ChoosePartition() { plan_.flags |= sfsPlanPartitionChosen; }

    bool Fits() const { return fits_; }
    const SfsUpgradePlan& Plan() const { return plan_; }
    bool Write() const { return write_; }
    bool Verify() const { return verify_; }

private:
    SfsExtent Range(std::int64_t first, std::int64_t count, std::int64_t limit) {
        // The sum is taken in 64 bits, so it is compared before anything narrows. With the source
        // limit of 4096, first 4000 and count 96 pass, count 97 fails. A count below 1 also
        // catches the length ImageLayout gets when no padding was found: 0 - 2 + 1 = -1.
        if (first < 0 || count < 1 || first + count > limit) {
            fits_ = false;
            return {};
        }
        return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(count)};
    }
    SfsExtent Source(std::int64_t first, std::int64_t count) {
        return Range(first, count, sfsMaxBlocks);
    }
    SfsExtent Destination(std::int64_t first, std::int64_t count) {
        return Range(first, count, flashBlockLimit);
    }
    void Copy(const SfsCopyOperation& copy) {
        if (plan_.copyCount == std::int32_t{SfsUpgradePlan::maxCopies}) {
            fits_ = false;
            return;
        }
        plan_.copies[plan_.copyCount++] = copy;
    }

    SfsUpgradePlan plan_;
    const bool write_;
    const bool verify_;
    bool fits_ = true;
};

// The END block is found after the first partition's padding, so a partitioned image keeps it in
// record 1; one without padding in record 0.
const SfsExtent& EndOf(const SfsImageInfo& image) {
    return image.partitions[0].end.count != 0 ? image.partitions[0].end : image.partitions[1].end;
}

// The numbers of the image records that the plans use.
struct ImageLayout {
    std::int64_t encapsulation0 = 0;
    std::int64_t encapsulation1 = 0;
    std::int64_t padding = 0;
    std::int64_t end = 0;
    // Where the END block goes: past every partition and the protected files.
    std::int64_t endDestination = 0;
    // The blocks of one partition's encapsulated content.
    std::int64_t encapsulated = 0;

    // The 2 covers header blocks 0 and 1: two partitions of 500 blocks and 10 protected blocks put
    // END at 1012. The encapsulated length includes the first padding block: encapsulation at 2
    // and padding at 99 give 98 blocks.
    explicit ImageLayout(const SfsImageInfo& image)
        : encapsulation0(image.partitions[0].encapsulation.first)
        , encapsulation1(image.partitions[1].encapsulation.first)
        , padding(image.partitions[0].padding.first)
        , end(EndOf(image).first)
        , endDestination(std::int64_t{image.partitionSize} * image.headerCount +
                         image.protectedBlocks + 2)
        , encapsulated(padding - encapsulation0 + 1) {}
};

void PlanWhole(PlanBuilder& builder, const ImageLayout& image) {
    builder.WriteCode(SfsPlanInvalidateHeader0);
    builder.WriteCode(SfsPlanWritePrimaryOnly);
    builder.VerifyCode(SfsPlanVerifyPrimaryOnly);
    builder.WriteCode(SfsPlanValidateHeader0);
    builder.ToPrimary(0, image.end + 1, 0);
    builder.Total(image.end + 1);
}

// The header is invalidated before the content is written and validated last, so a plan that stops
// midway leaves the header invalid.
void PrimaryCommands(PlanBuilder& builder) {
    builder.WriteCode(SfsPlanInvalidateHeader0);
    builder.WriteCode(SfsPlanWritePrimary);
    builder.VerifyCode(SfsPlanVerifyPrimary);
    builder.WriteCode(SfsPlanValidateHeader0);
}

void SecondaryCommands(PlanBuilder& builder) {
    builder.WriteCode(SfsPlanInvalidateHeader1);
    builder.WriteCode(SfsPlanWriteSecondary);
    builder.VerifyCode(SfsPlanVerifySecondary);
    builder.WriteCode(SfsPlanValidateHeader1);
}

void PrimaryPartitionCopies(PlanBuilder& builder, const ImageLayout& image) {
    builder.ToPrimary(0, 1, 0);
    builder.ToPrimary(image.encapsulation0, image.encapsulated, image.encapsulation0);
}

// The content comes from the first partition of the image, only its destination differs, so both
// flash partitions receive the same blocks. The header is the second one, from block 1.
void SecondaryPartitionCopies(PlanBuilder& builder, const ImageLayout& image) {
    builder.ToSecondary(1, 1, 1);
    builder.ToSecondary(image.encapsulation0, image.encapsulated, image.encapsulation1);
}

void PlanOnePartition(PlanBuilder& builder, const ImageLayout& image) {
    PrimaryCommands(builder);
    builder.ToPrimary(0, image.padding + 1, 0);
    // END is copied on its own because it goes behind the protected files, not directly behind the
    // padding. With padding at 99 the two copies take 100 blocks and 1 block, 101 in total.
    builder.ToPrimary(image.end, 1, image.endDestination);
    builder.Total(image.padding + 2);
}

void PlanBothPartitions(PlanBuilder& builder, const ImageLayout& image) {
    SecondaryCommands(builder);
    PrimaryCommands(builder);
    SecondaryPartitionCopies(builder, image);
    PrimaryPartitionCopies(builder, image);
    builder.ToPrimary(image.end, 1, image.endDestination);
    // Two header blocks, the content twice and one END: 98 encapsulated blocks give 199.
    builder.Total(2 * image.encapsulated + 3);
}

// Updates the partition that is not running: the active one is left alone for a write, and is
// the one to compare for a verification alone.
void PlanInactivePartition(PlanBuilder& builder, const ImageLayout& image,
                           std::uint32_t activePartition) {
    const bool write = builder.Write();
    const bool verifyOnly = !write && builder.Verify();
    // With partition 0 active, a write selects the second partition and a verification alone the
    // first. With neither flag both values stay false, and no command or copy is added.
    const bool second = (write && activePartition == 0) || (verifyOnly && activePartition == 1);
    const bool first = (write && activePartition == 1) || (verifyOnly && activePartition == 0);
    if (second) {
        SecondaryCommands(builder);
        // Appended after the new header's validation, so the old partition is given up only once
        // the new one is in place.
        if (write)
            builder.Command(SfsPlanInvalidateHeader0);
        SecondaryPartitionCopies(builder, image);
    } else if (first) {
        PrimaryCommands(builder);
        if (write)
            builder.Command(SfsPlanInvalidateHeader1);
        PrimaryPartitionCopies(builder, image);
    }
    builder.Total(1 + image.encapsulated);
    builder.ChoosePartition();
}

std::uint32_t Partitions(std::uint32_t version, std::uint32_t count) {
    return version < sfsPartitionedVersion ? 0 : count;
}

} // namespace

std::int32_t PlanSfsUpgrade(std::uint32_t flags, const SfsImageInfo* image,
                            const SpimemInfoRecord* flash, SfsUpgradePlan* plan) {
    if (!image || !flash)
        return StatusInvalidUpgradeType;
    const std::uint32_t imagePartitions = Partitions(image->version, image->headerCount);
    const std::uint32_t flashPartitions = Partitions(flash->version, flash->partitionCount);
    if (imagePartitions > 2 || flashPartitions > 2)
        return StatusInvalidUpgradeType;
    // Each count is 0 to 2, so the types run from 1 to 9: an image with 2 partitions for a flash
    // with 1 gives 1 + 2 + 3 = 6.
    std::int32_t type = static_cast<std::int32_t>(1 + imagePartitions + 3 * flashPartitions);
    // Updating one partition relies on the flash keeping its partition size. A different size
    // becomes type 10 and takes the default branch, which rewrites both.
    if (type == 9 && image->partitionSize != flash->partitionSize)
        type = 10;
    if (!plan)
        return StatusOk;

    // Without an END block the file system would have no end on the flash.
    if (EndOf(*image).count == 0)
        return StatusInvalidUpgradeType;
    PlanBuilder builder(type, (flags & sfsUpgradeWrite) != 0, (flags & sfsUpgradeVerify) != 0);
    const ImageLayout layout(*image);
    switch (type) {
    case 1:
    case 4:
    case 7:
        PlanWhole(builder, layout);
        break;
    case 2:
    case 5:
    case 8:
        PlanOnePartition(builder, layout);
        break;
    case 9:
        PlanInactivePartition(builder, layout, flash->activePartition);
        break;
    // Types 3, 6 and 10: a two-partition image for a flash with none, with one, or with two of
    // another size.
    default:
        PlanBothPartitions(builder, layout);
        break;
    }
    // Blocks that are written and read back count twice: 199 becomes 398. A doubled total above
    // 65535 spoils the plan.
    if (builder.Write() && builder.Verify())
        builder.Total(2 * std::int64_t{builder.Plan().totalBlocks});
    if (!builder.Fits())
        return StatusInvalidUpgradeType;
    *plan = builder.Plan();
    return StatusOk;
}

} // namespace cxaudio
