#pragma once

namespace updater {

// The codes an updater reports with flashingError(); the host reads them in its
// "FlashingError: " line.
enum FlashingErrorCode : int {
    // The firmware file cannot be read, or it is not for the target device.
    FirmwareNotForDevice = 2,
    DeviceNotConnected = 3,
    DeviceInfoUnreadable = 4,
    // Opening failed, the bootloader never came, or the device left during the run.
    DeviceUnavailable = 401,
    EmptyImage = 402,
    ChipNotIdentified = 403,
    ImageTooLarge = 404,
    UnsupportedChip = 405,
    // The chip did not take the firmware.
    FirmwareNotTaken = 406,
};

} // namespace updater
