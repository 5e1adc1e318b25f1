/*
 * Runs one device-changing command: Run() connects, RunOn() picks the operation by the command's
 * name, and the library's status travels back to Run(), which turns it into an exit code and an
 * error line. The operands are used without further checks, so they must have passed
 * parseToolArguments() first.
 */
#include "tools/cxaudio-tool/DeviceCommand.h"

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/discovery/CxDeviceHolder.h"
#include "cxaudio/eeprom/EepromContents.h"
#include "cxaudio/s37/ApplyPatch.h"
#include "tools/cxaudio-tool/ExitCode.h"
#include "tools/cxaudio-tool/ProgressLine.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::wstring widePath(const std::string& path) {
    return std::filesystem::path(path).wstring();
}

// Whatever is neither save nor restore becomes blank, so this relies on the operand check in the
// argument parser. An operation added there must be added here too, or it would run as blank.
std::uint32_t eepromOperation(const std::string& name) {
    if (name == "save")
        return cxaudio::EepromSaveToFile;
    return name == "restore" ? cxaudio::EepromRestoreFromFile : cxaudio::EepromBlank;
}

} // namespace

// Keeps a reference: the arguments must outlive the command.
DeviceCommand::DeviceCommand(const ToolArguments& arguments)
    : arguments_(arguments) {}

int DeviceCommand::Run() {
    cxaudio::CxDeviceHolder holder;
    std::int32_t status = cxaudio::StatusOk;
    cxaudio::CxAudioHidDevice* device =
        holder.ConnectByIds(arguments_.vendorId, arguments_.productId, &status);
    // Without a device, the status set by ConnectByIds() is the one reported below.
    if (device) {
        status = RunOn(*device);
        device->Release();
    }
    if (status == cxaudio::StatusOk)
        return ExitSuccess;
    std::fprintf(stderr, "cxaudio-tool: %s: %s\n", arguments_.command.c_str(),
                 cxaudio::GetStatusName(status));
    return ExitLibraryFailure;
}

std::int32_t DeviceCommand::RunOn(cxaudio::ICxAudioHidDev& device) {
    if (arguments_.command == "patch")
        return Patch(device, "patching");
    if (arguments_.command == "sfs-upgrade")
        return Patch(device, "upgrading");
    // Commands other than the two above end up here, so a new device command needs its own test
    // before this line.
    return Eeprom(device);
}

// An S37 patch and the SFS upgrade are both the device's EepromPatch, by its family.
std::int32_t DeviceCommand::Patch(cxaudio::ICxAudioHidDev& device, const char* label) {
    cxaudio::CxTransferResult result;
    std::int32_t status = cxaudio::StatusOk;
    {
        // Lives in its own block so that its destructor ends the console line before "done" is
        // printed.
        ProgressLine progress(label);
        progress.Attach(device);
        status = device.EepromPatch(cxaudio::PatchWrite | cxaudio::PatchVerify,
                                    widePath(arguments_.operands[0]).c_str(), &result);
        // The device holds a pointer to the progress line, so it must be detached before the block
        // destroys that object.
        device.SetProgressCallback(nullptr, nullptr);
    }
    if (status == cxaudio::StatusOk)
        std::printf("%s: done\n", arguments_.command.c_str());
    return status;
}

std::int32_t DeviceCommand::Eeprom(cxaudio::ICxAudioHidDev& device) {
    const std::string& operation = arguments_.operands[0];
    // `eeprom blank` has one operand and passes an empty path.
    const std::wstring path =
        arguments_.operands.size() > 1 ? widePath(arguments_.operands[1]) : std::wstring();
    const std::int32_t status =
        device.EepromContentsOperation(eepromOperation(operation), path.c_str());
    if (status == cxaudio::StatusOk)
        std::printf("eeprom %s: done\n", operation.c_str());
    return status;
}
