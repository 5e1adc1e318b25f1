/*
 * Works out a patch file's kind in two steps: marks at fixed image addresses give a first answer,
 * then a "CX" signature in one of the last two records may replace it. The layout version that
 * comes out of this decides whether the layout fields are read from the image; the firmware
 * version is read in either case. ProtectLayoutFields runs on the filled record, because it takes
 * the serial number's address and length from there.
 */
#include "cxaudio/s37/S37FileIdentification.h"

#include "cxaudio/chip/EepromLayout.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"

#include <cstdint>

namespace cxaudio {
namespace {

// Patch image addresses of what identifies a file.
constexpr std::uint32_t copyrightAddress = 2;
constexpr char copyright[] = "(C) CONEXANT";
// The address right after the 12 characters, 2 + 13 - 1 = 14, where a zero byte must end the text.
constexpr std::uint32_t copyrightEnd = copyrightAddress + sizeof copyright - 1;
constexpr std::uint32_t firmwareMinorAddress = 1041;
constexpr std::uint32_t firmwareMajorAddress = 1042;
// A record whose device-type byte really is 0xFF therefore counts as unsigned too.
constexpr std::uint8_t noSignature = 0xFF;

struct FileKind {
    PatchFileFamily family;
    PatchFileType type;
};

// What a device-type signature byte names, and the line that says so.
struct SignedKind {
    char signature;
    FileKind kind;
    const char* log;
};

// Signatures are digit characters, not numbers. '2', '4' and '6' share one kind, and it is the
// patch type, so they turn a file recognised as CX2070x firmware into a patch.
constexpr SignedKind signedKinds[] = {
    {'1',
     {PatchFamilyCx20562, PatchTypeCx20562},
     "ApplyPatch::S37File.FileType: CX20562 (Overwritten by signature)"},
    {'2',
     {PatchFamilyCx2070x, PatchTypeCx2070xPatch},
     "ApplyPatch::S37File.FileType: CX2070x (Overwritten by signature)"},
    {'3',
     {PatchFamilyCx2077x, PatchTypeCx2077x},
     "ApplyPatch::S37File.FileType: CX2077x (Overwritten by signature)"},
    {'4',
     {PatchFamilyCx2070x, PatchTypeCx2070xPatch},
     "ApplyPatch::S37File.FileType: CX2070x (Overwritten by signature)"},
    {'5',
     {PatchFamilyCx2076x, PatchTypeCx2076x},
     "ApplyPatch::S37File.FileType: CX2076x (Overwritten by signature)"},
    {'6',
     {PatchFamilyCx2070x, PatchTypeCx2070xPatch},
     "ApplyPatch::S37File.FileType: CX2070x (Overwritten by signature)"},
    {'7',
     {PatchFamilyCx2085x, PatchTypeCx2085x},
     "ApplyPatch::S37File.FileType: CX2085x (Overwritten by signature)"},
    {'8',
     {PatchFamilyCx2089x, PatchTypeCx2089x},
     "ApplyPatch::S37File.FileType: CX2089x (Overwritten by signature)"},
};

void setKind(PatchFileInfo& info, FileKind kind, const char* log) {
    info.fileFamily = kind.family;
    info.fileType = kind.type;
    LogMessage(LogS37, log);
}

// The kind the image's contents show; returns the layout version that goes with it.
std::uint8_t identifyByContents(const PatchImage& image, PatchFileInfo& info) {
    const std::uint8_t layoutVersion = image.ByteAt(layoutVersionAddress);
    if (image.Holds(copyrightAddress, copyright, sizeof copyright - 1) &&
        image.ByteAt(copyrightEnd) == 0) {
        setKind(info, {PatchFamilyCx2070x, PatchTypeCx2070xFirmware},
                "ApplyPatch::S37File.FileType: CX2070x (FW)");
        return layoutVersion;
    }
    if (image.ByteAt(ramPatchAddress) == ramPatchMark) {
        setKind(info, {PatchFamilyCx2070x, PatchTypeCx2070xPatch},
                "ApplyPatch::S37File.FileType: CX2070x (Patch)");
        // A version of 0 keeps the layout fields from being filled, unless a known signature
        // brings the stored byte back.
        return 0;
    }
    if (image.ByteAt(layoutSignatureAddress) == 's' && layoutVersion != 0) {
        setKind(info, {PatchFamilyCx20562, PatchTypeCx20562},
                "ApplyPatch::S37File.FileType: CX20562 (Patch)");
        return layoutVersion;
    }
    // Also reached with an 's' layout signature when the layout version is 0.
    setKind(info, {PatchFamilyCx20562, PatchTypeCx20562},
            "ApplyPatch::S37File.FileType: CX20562 (Default)");
    return 0;
}

// A record that starts with "CX" and has a byte after it.
bool carriesSignature(const S37Record* record) {
    // The length test comes before the reads and guarantees the third byte that
    // deviceTypeSignature takes.
    return record && record->dataLength >= 3 && record->data[0] == 'C' && record->data[1] == 'X';
}

// The device-type byte of the last record, else of the one before it; noSignature if neither.
std::uint8_t deviceTypeSignature(const S37Record* lastRecord, const S37Record* recordBeforeLast) {
    // The last record wins once it starts with "CX", even if its third byte names no known device;
    // the earlier record is then not tried.
    if (carriesSignature(lastRecord)) {
        LogMessage(LogS37, "ApplyPatch::S37File.DeviceType signature suspected in last record");
        return lastRecord->data[2];
    }
    if (carriesSignature(recordBeforeLast)) {
        LogMessage(LogS37, "ApplyPatch::S37File.DeviceType signature suspected in pre-last record");
        return recordBeforeLast->data[2];
    }
    return noSignature;
}

const SignedKind* signedKindOf(std::uint8_t signature) {
    for (const SignedKind& signedKind : signedKinds) {
        if (static_cast<std::uint8_t>(signedKind.signature) == signature)
            return &signedKind;
    }
    return nullptr;
}

// A known signature overrides the kind the contents showed.
bool applySignature(std::uint8_t signature, PatchFileInfo& info) {
    if (signature == noSignature) {
        LogMessage(LogS37, "ApplyPatch::S37File.DeviceType signature not found");
        return false;
    }
    const SignedKind* signedKind = signedKindOf(signature);
    // An unknown signature leaves the kind found from the contents in place.
    if (!signedKind) {
        LogMessage(LogS37, "ApplyPatch::S37File.DeviceType signature contains unknown device");
        return false;
    }
    setKind(info, signedKind->kind, signedKind->log);
    return true;
}

std::uint16_t logWord(const char* label, std::uint16_t value) {
    LogValue(LogS37, label, value);
    return value;
}

void fillLayoutFields(const PatchImage& image, std::uint8_t layoutVersion, PatchFileInfo& info) {
    info.layoutVersion = layoutVersion;
    info.layoutSignature = image.ByteAt(layoutSignatureAddress);
    LogValue(LogS37, "ApplyPatch::S37File.LayoutSignature", info.layoutSignature);
    info.vendorId = logWord("ApplyPatch::S37File.VendorID", image.WordAt(vendorIdAddress));
    info.productId = logWord("ApplyPatch::S37File.ProductID", image.WordAt(productIdAddress));
    info.revisionId = logWord("ApplyPatch::S37File.RevisionID", image.WordAt(revisionIdAddress));
    info.serialNumberAddress = logWord("ApplyPatch::S37File.SerialNumberStringAddress",
                                       image.WordAt(serialNumberPointerAddress));
    // The string's first byte is its length; the image shows it only for addresses it holds.
    info.serialNumberLength = 0;
    // Address 0 means no string. With 26 stored at address 300 the length becomes 26; from address
    // 8192 on it stays 0.
    if (info.serialNumberAddress != 0 && info.serialNumberAddress < PatchImage::size) {
        info.serialNumberLength = image.ByteAt(info.serialNumberAddress);
        LogValue(LogS37, "ApplyPatch::S37File.SerialNumberStringLength", info.serialNumberLength);
    }
}

} // namespace

void IdentifyPatchFile(const PatchImage& image, const S37Record* lastRecord,
                       const S37Record* recordBeforeLast, PatchFileInfo& info) {
    LogValue(LogS37, "ApplyPatch::S37File.LayoutVersion (initial)",
             image.ByteAt(layoutVersionAddress));
    std::uint8_t layoutVersion = identifyByContents(image, info);
    // With a known signature the stored version byte counts even where the contents alone gave 0,
    // so such a file gets its layout fields if that byte is non-zero.
    if (applySignature(deviceTypeSignature(lastRecord, recordBeforeLast), info))
        layoutVersion = image.ByteAt(layoutVersionAddress);
    LogValue(LogS37, "ApplyPatch::S37File.LayoutVersion (final)", layoutVersion);
    // For version 0 the layout fields keep what the caller passed in, so a reused record would
    // show old values.
    if (layoutVersion != 0)
        fillLayoutFields(image, layoutVersion, info);
    info.firmwareMajor = image.ByteAt(firmwareMajorAddress);
    info.firmwareMinor = image.ByteAt(firmwareMinorAddress);
}

// Each refusal is logged by the ranges themselves; the file itself is no less valid for it.
void ProtectLayoutFields(const PatchFileInfo& info, IgnoreRanges& ranges) {
    LogMessage(LogS37, "ApplyPatch(Ignore Application status)");
    ranges.Add(applicationStatusAddress, 1, 0);
    // Without a string there is no pointer to keep either, so only the status byte is protected.
    if (info.serialNumberAddress == 0)
        return;
    LogMessage(LogS37, "ApplyPatch(Ignore serial number string pointer)");
    ranges.Add(serialNumberPointerAddress, 2, 0);
    LogMessage(LogS37, "ApplyPatch(Ignore serial number string)");
    // The range starts at the length byte: address 300 with length 26 covers 300 to 325. A length
    // of 0 adds no range.
    ranges.Add(info.serialNumberAddress, info.serialNumberLength, 0);
}

} // namespace cxaudio
