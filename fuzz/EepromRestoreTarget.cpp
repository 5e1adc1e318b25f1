// An EEPROM image file restored into a simulated CX2070x whose 256-byte EEPROM (size code 0)
// starts valid and configured, as the EEPROM contents operation restores it. The smallest EEPROM
// keeps the HID traffic of each input, most of its cost, small. The machine is built once per
// process; before each input the EEPROM gets its starting contents back and the device
// is configured anew, so that every input starts from the same state.

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/eeprom/EepromContents.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/QtMessages.h"
#include "testsupport/conexant/ConexantMachine.h"
#include "testsupport/files/TemporaryFile.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QJsonArray>

#include <cstdlib>
#include <vector>

namespace {

constexpr std::uint16_t inputReportLength = 33;
constexpr std::uint16_t outputReportLength = 37;
constexpr std::uint32_t eepromSize = 256;

// The device object after its EEPROM configuration, as the program has it before a restore.
class ConfiguredDevice : public cxaudio::CxAudioHidDevice {
public:
    using CxAudioHidDevice::AutoConfigure;
    using CxAudioHidDevice::CxAudioHidDevice;
};

// The magic byte and size code 0, erased bytes after them.
std::vector<BYTE> startingEeprom() {
    std::vector<BYTE> bytes(eepromSize, 0xFF);
    bytes[0] = 0x4C;
    bytes[1] = 0x00;
    return bytes;
}

// The chip's register 0x1293 holds the size code too.
QJsonObject chipWithSmallEeprom() {
    const QJsonObject eeprom{
        {"size", int(eepromSize)},
        {"blocks", QJsonArray{QJsonObject{{"address", "0"}, {"hex", "4C00"}}}}};
    const QJsonObject registers{
        {"fill", 0}, {"blocks", QJsonArray{QJsonObject{{"address", "0x1293"}, {"hex", "00"}}}}};
    return {{"kind", "cx2070x"}, {"memories", QJsonObject{{"0", eeprom}, {"1", registers}}}};
}

void require(bool condition) {
    if (!condition)
        std::abort();
}

class RestoreMachine {
public:
    RestoreMachine() {
        conexant_machine::HidDevice headset;
        headset.chip = chipWithSmallEeprom();
        testsupport::MachineBuilder builder;
        builder.add(conexant_machine::deviceEntry(headset));
        machine_ = builder.install();
        device_ = new ConfiguredDevice(
            *cxaudio::ChipFamilyOfType(cxaudio::DeviceType2070x), 0,
            conexant_machine::openedInterface(testsupport::hidPaths(*machine_).at(0),
                                              cxaudio::DeviceType2070x, inputReportLength,
                                              outputReportLength));
        // The reset below writes exactly what the chip was built with.
        std::vector<BYTE> contents(eepromSize);
        require(device_->EepromRead(0, eepromSize, contents.data(), eepromSize, nullptr) ==
                    cxaudio::StatusOk &&
                contents == startingEeprom());
    }

    // The EEPROM's starting contents and the configuration read from them; a device that cannot
    // be configured would leave the restore untested.
    ConfiguredDevice& resetDevice() {
        std::vector<BYTE> contents = startingEeprom();
        require(device_->EepromPrepareForPatch() == cxaudio::StatusOk &&
                device_->EepromWrite(0, eepromSize, contents.data(), eepromSize, nullptr) ==
                    cxaudio::StatusOk &&
                device_->AutoConfigure() == cxaudio::StatusOk);
        return *device_;
    }

private:
    std::shared_ptr<sim::Machine> machine_;
    ConfiguredDevice* device_ = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    discardQtMessages();
    // Never destroyed: the machine's threads run until the process ends.
    static RestoreMachine& machine = *new RestoreMachine;
    static TemporaryFile file;
    file.write({data, size});
    machine.resetDevice().EepromContentsOperation(cxaudio::EepromRestoreFromFile, file.widePath());
    return 0;
}
