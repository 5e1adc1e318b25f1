/*
 * Recognises a header block by its tag and by which of its words are not erased, then gathers the
 * version and layout words from the offsets of the layout found. The caller's record is written
 * only once a layout has matched.
 */
#include "cxaudio/sfs/SfsHeaderInfo.h"

#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

namespace cxaudio {
namespace {

using HeaderBytes = std::span<const std::uint8_t, sfsHeaderSize>;

// Words that an erased flash leaves all ones; a layout's own fields are never that.
constexpr std::uint32_t erasedWord = 0xFFFFFFFF;

bool isReno(HeaderBytes header) {
    return SfsWord32<28>(header) != erasedWord && SfsWord32<32>(header) != erasedWord;
}

bool isHudson(HeaderBytes header) {
    return SfsWord32<16>(header) != erasedWord && SfsWord32<20>(header) != erasedWord;
}

SfsHeaderInfo renoInfo(HeaderBytes header) {
    return {.version = SfsWord32<28>(header),
            .layoutKind = SfsLayoutReno,
            .reno = 1,
            .layoutWords = {SfsWord16<12>(header), SfsWord16<14>(header), SfsWord16<16>(header),
                            SfsWord16<18>(header), SfsWord16<20>(header), SfsWord16<22>(header),
                            SfsWord16<24>(header), SfsWord16<26>(header)}};
}

// The words at 24 and 26 land at indices 2 and 3, where Reno has those at 16 and 18, so the
// bootloader indices suit both layouts. The last four words stay 0.
SfsHeaderInfo hudsonInfo(HeaderBytes header) {
    return {.version = SfsWord32<16>(header),
            .layoutKind = SfsLayoutHudson,
            .reno = 0,
            .layoutWords = {SfsWord16<12>(header), SfsWord16<10>(header), SfsWord16<24>(header),
                            SfsWord16<26>(header)}};
}

} // namespace

std::int32_t DetectSfsLayout(const std::uint8_t* header, SfsHeaderInfo* info) {
    if (!header || !info)
        return StatusInvalidParameter;
    const HeaderBytes bytes(header, sfsHeaderSize);
    if (SfsWord32<sfsTagOffset>(bytes) != SfsTagHeader)
        return StatusInvalidFirmwareImage;
    // Reno keeps layout words at 16 to 23, just where the Hudson test looks, so a Reno header can
    // pass that test too and has to be tried first.
    if (isReno(bytes)) {
        LogMessage(LogSfs, "  HandleImageFile: Reno SFS");
        *info = renoInfo(bytes);
        return StatusOk;
    }
    if (isHudson(bytes)) {
        LogMessage(LogSfs, "  HandleImageFile: Hudson SFS");
        *info = hudsonInfo(bytes);
        return StatusOk;
    }
    return StatusInvalidFirmwareImage;
}

} // namespace cxaudio
