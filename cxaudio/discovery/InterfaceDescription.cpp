/*
 * Queries the HID class driver through an open device handle and copies the answers into a
 * CxHidInterface record. DescribeInterface takes the attributes first and then lets
 * readCapabilities fetch the preparsed data, from which takeCapabilities fills usage, report
 * lengths and counts. The search uses the result to identify an interface and to tell whether a
 * further one belongs to the same device.
 */
#include "cxaudio/discovery/InterfaceDescription.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "platform/HidClassDriver.h"

namespace cxaudio {
namespace {

// Usage page, usage and the three report lengths are what IdentifyInterface later compares with
// the chip families, so they must be copied exactly as the driver gives them.
void takeCapabilities(const HIDP_CAPS& caps, CxHidInterface& record) {
    record.usagePage = caps.UsagePage;
    record.usage = caps.Usage;
    // HID report lengths include the leading report ID byte: a report with 36 bytes of data has
    // length 37.
    record.featureReportLength = caps.FeatureReportByteLength;
    record.inputReportLength = caps.InputReportByteLength;
    record.outputReportLength = caps.OutputReportByteLength;
    record.linkCollectionNodes = caps.NumberLinkCollectionNodes;
    record.inputButtonCaps = caps.NumberInputButtonCaps;
    record.inputValueCaps = caps.NumberInputValueCaps;
    record.inputDataIndices = caps.NumberInputDataIndices;
    record.outputButtonCaps = caps.NumberOutputButtonCaps;
    record.outputValueCaps = caps.NumberOutputValueCaps;
    record.outputDataIndices = caps.NumberOutputDataIndices;
    record.featureButtonCaps = caps.NumberFeatureButtonCaps;
    record.featureValueCaps = caps.NumberFeatureValueCaps;
    record.featureDataIndices = caps.NumberFeatureDataIndices;
}

bool readCapabilities(HANDLE device, CxHidInterface& record) {
    LogMessage(LogConnection, "HidD_GetPreparsedData()");
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(device, &preparsed)) {
        LogMessage(LogConnectionError, "HidD_GetPreparsedData");
        return false;
    }
    LogMessage(LogConnection, "HidP_GetCaps()");
    HIDP_CAPS caps{};
    // HIDP_STATUS_SUCCESS is not zero, so the result has to be compared with it and cannot be
    // tested as a plain truth value.
    const bool described = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    if (described)
        takeCapabilities(caps, record);
    else
        LogMessage(LogConnectionError, "HidP_GetCaps");
    LogMessage(LogConnection, "HidD_FreePreparsedData()");
    // The preparsed data is allocated by the driver library and must be freed whether or not
    // HidP_GetCaps succeeded. A failure to free it fails the whole description, even though the
    // record is already filled by then.
    if (!HidD_FreePreparsedData(preparsed)) {
        LogMessage(LogConnectionError, "HidD_FreePreparsedData");
        return false;
    }
    return described;
}

} // namespace

// The record may be partly filled when this returns false: if only the capabilities fail, the IDs
// and version are already set. Callers should use the record only after true, as VisitPath does.
bool DescribeInterface(HANDLE device, CxHidInterface& record) {
    LogMessage(LogConnection, "HidD_GetAttributes()");
    HIDD_ATTRIBUTES attributes{};
    // The structure size has to be set before the call, which uses it to check the layout.
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(device, &attributes)) {
        LogMessage(LogConnectionError, "HidD_GetAttributes");
        return false;
    }
    record.vendorId = attributes.VendorID;
    record.productId = attributes.ProductID;
    record.versionNumber = attributes.VersionNumber;
    return readCapabilities(device, record);
}

void LogInterfaceDescription(const WCHAR* path, const CxHidInterface& record) {
    LogMessage(LogConnection, "Found HID device");
    LogWideText(LogConnection, "  Device path", path);
    LogValue(LogConnection, "  VendorID", record.vendorId);
    LogValue(LogConnection, "  ProductID", record.productId);
    LogValue(LogConnection, "  VersionNumber", record.versionNumber);
    LogValue(LogConnection, "  Usage page", record.usagePage);
    LogValue(LogConnection, "  Usage", record.usage);
    LogValue(LogConnection, "  FeatureReportByteLength", record.featureReportLength);
    LogValue(LogConnection, "  InputReportByteLength", record.inputReportLength);
    LogValue(LogConnection, "  OutputReportByteLength", record.outputReportLength);
}

} // namespace cxaudio
