/*
 * Decides which chip family an interface belongs to and whether it satisfies the request.
 * IdentifyInterface reads the signature string once, then walks the family table, filtering by
 * description and signature before judge compares IDs and type with the request. The first family
 * that passes everything wins.
 */
#include "cxaudio/discovery/InterfaceIdentification.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "platform/HidClassDriver.h"

#include <cwchar>
#include <iterator>

namespace cxaudio {
namespace {

constexpr ULONG signatureStringIndex = 41;
// 254 bytes.
constexpr std::size_t signatureCharacters = 127;

// A CX2070x that presents itself like a CX20562.
constexpr std::uint16_t disguisedVendorId = 0x0572;
constexpr std::uint16_t disguisedProductId = 0x1410;

bool describes(const CxChipFamily& family, const CxHidInterface& description) {
    return family.usagePage == description.usagePage && family.usage == description.usage &&
           family.featureReportLength == description.featureReportLength &&
           family.inputReportLength == description.inputReportLength &&
           family.outputReportLength == description.outputReportLength;
}

bool signatureMatches(const CxChipFamily& family, const WCHAR* signature) {
    // A device without a readable string fits only families that do not require one. A string that
    // was read must match even for those, though only over the first signatureLength characters;
    // what follows is ignored.
    if (!signature)
        return !family.signatureRequired;
    return std::wcsncmp(signature, family.signature, family.signatureLength) == 0;
}

bool idMatches(std::uint16_t requested, std::uint16_t actual) {
    return requested == 0 || requested == actual;
}

// Whether the interface of a matching family is the device asked for.
Identification judge(std::int32_t deviceType, const CxHidInterface& description,
                     const DeviceRequest& request) {
    // Starts as not found, with the table index as the type; the type may still change below.
    Identification result{false, deviceType, 0};
    LogValue(LogConnection, "  Device type (initial)", deviceType);
    const bool vendorMatch = idMatches(request.vendorId, description.vendorId);
    LogValue(LogConnection, "  VendorIDMatch", vendorMatch);
    const bool productMatch = idMatches(request.productId, description.productId);
    LogValue(LogConnection, "  ProductIDMatch", productMatch);
    // Must come before the type comparison, which uses the final type. A device of family 0 with
    // these IDs becomes type 1, so a request for type 1 accepts it and a request for type 0 does
    // not.
    if (deviceType == 0 && description.vendorId == disguisedVendorId &&
        description.productId == disguisedProductId) {
        result.deviceFlags |= DeviceCx20562LikeCx2070x;
        result.deviceType = 1;
        LogValue(LogConnection, "  Device type forced to CX20562-like CX2070x", 1);
    }
    LogValue(LogConnection, "  Device type (final)", result.deviceType);
    // A requested type of -1 accepts every family.
    const bool typeMatch = request.deviceType == -1 || request.deviceType == result.deviceType;
    LogValue(LogConnection, "  DevTypeMatch", typeMatch);
    result.found = vendorMatch && productMatch && typeMatch;
    LogValue(LogConnection, "  DeviceFound", result.found);
    return result;
}

} // namespace

Identification IdentifyInterface(HANDLE device, const CxHidInterface& description,
                                 const DeviceRequest& request) {
    WCHAR text[signatureCharacters] = {};
    const bool readable =
        HidD_GetIndexedString(device, signatureStringIndex, text, sizeof text) != FALSE;
    if (!readable)
        LogMessage(LogConnection, "  HidD_GetIndexedString(41) is undefined");
    // Ended whatever the device sent.
    text[std::size(text) - 1] = 0;
    // The type is the index into the family table, so table order decides when several families
    // fit. A family that matches but is not the one requested does not end the loop; later ones
    // are still tried.
    for (std::int32_t type = 0; type < chipFamilyCount; ++type) {
        const CxChipFamily& family = *ChipFamilyOfType(type);
        if (!describes(family, description))
            continue;
        const bool match = signatureMatches(family, readable ? text : nullptr);
        LogValue(LogConnection, "  Device signature match", match);
        if (!match)
            continue;
        const Identification result = judge(type, description, request);
        if (result.found)
            return result;
    }
    // Not found, with type -1 and no flags.
    return {};
}

} // namespace cxaudio
