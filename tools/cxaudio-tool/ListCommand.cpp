/*
 * Tries to connect to every pair of IDs from presentHidDeviceIds() and prints a line for each
 * device that the library accepts. A failure is reported and remembered in the exit code, but the
 * remaining pairs still get their turn.
 */
#include "tools/cxaudio-tool/ListCommand.h"

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CxDeviceHolder.h"
#include "tools/cxaudio-tool/ExitCode.h"
#include "tools/cxaudio-tool/HidDeviceIds.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using TextOperation = std::int32_t (cxaudio::ICxAudioHidDev::*)(char*, std::uint32_t);

// The text an operation gives, or its status text in brackets.
std::string text(cxaudio::ICxAudioHidDev& device, TextOperation operation) {
    // Starts out zeroed, and strnlen() below stays within its 64 bytes even if the operation fills
    // it without a terminator.
    char buffer[64] = {};
    const std::int32_t status = (device.*operation)(buffer, sizeof buffer);
    if (status == cxaudio::StatusOk) {
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    // Appended piece by piece: GCC 12 at -O2 takes "(" + std::string(...) for an overlapping copy.
    std::string bracketed = "(";
    // The status takes the place of the text, so one failed query does not cost the device its
    // line.
    bracketed += cxaudio::GetStatusName(status);
    bracketed += ')';
    return bracketed;
}

const char* className(const cxaudio::ICxAudioHidDev& device) {
    cxaudio::CxHidInterface info;
    // Both steps can come up empty: the device may not give its info, or its type may belong to no
    // known family. Either way the class is shown as "?".
    const cxaudio::CxChipFamily* family = device.GetDeviceInfo(&info) == cxaudio::StatusOk
                                              ? cxaudio::ChipFamilyOfType(info.deviceType)
                                              : nullptr;
    return family ? family->className : "?";
}

void printDevice(std::uint16_t vendorId, std::uint16_t productId, cxaudio::ICxAudioHidDev& device) {
    using Device = cxaudio::ICxAudioHidDev;
    // The strings made by text() live until the printf() call is over, which keeps their c_str()
    // pointers valid.
    std::printf("%04x:%04x %s %s chip version %s firmware %s\n", vendorId, productId,
                className(device), text(device, &Device::DeviceGetChipCodeString).c_str(),
                text(device, &Device::DeviceGetChipVersionString).c_str(),
                text(device, &Device::DeviceGetFirmwareVersionString).c_str());
}

} // namespace

int ListCommand::Run() {
    int exitCode = ExitSuccess;
    int count = 0;
    for (const auto& [vendorId, productId] : presentHidDeviceIds()) {
        // A new holder for each pair keeps the connections apart.
        cxaudio::CxDeviceHolder holder;
        std::int32_t status = cxaudio::StatusOk;
        cxaudio::CxAudioHidDevice* device = holder.ConnectByIds(vendorId, productId, &status);
        // The pairs come from HID interfaces of whatever kind, a keyboard's included, so "not
        // found" is an expected answer and passes silently. Other failures are printed and make
        // the exit code a failure.
        if (device) {
            printDevice(vendorId, productId, *device);
            device->Release();
            ++count;
        } else if (status != cxaudio::StatusDeviceNotFound) {
            std::fprintf(stderr, "cxaudio-tool: list: %04x:%04x: %s\n", vendorId, productId,
                         cxaudio::GetStatusName(status));
            exitCode = ExitLibraryFailure;
        }
    }
    // Finding no device is no error: the count is 0 and the exit code stays as it was.
    std::printf("%d Conexant device(s) found\n", count);
    return exitCode;
}
