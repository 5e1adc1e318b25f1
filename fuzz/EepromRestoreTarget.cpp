// An EEPROM image file restored into a simulated CX2070x whose 1 KiB EEPROM (size code 2)
// starts valid and configured, as the EEPROM contents operation restores it.

#include "cxaudio/ChipFamilyTable.h"
#include "cxaudio/CxAudioHidDevice.h"
#include "cxaudio/EepromContents.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/QtMessages.h"
#include "fuzz/TemporaryInputFile.h"
#include "tests/cxaudio/device/ConexantMachine.h"
#include "testsupport/HidAccess.h"
#include "testsupport/MachineBuilder.h"

#include <QJsonArray>

#include <cstdlib>

namespace {

constexpr std::uint16_t inputReportLength = 33;
constexpr std::uint16_t outputReportLength = 37;

// The device object after its EEPROM configuration, as the program has it before a restore.
class ConfiguredDevice : public cxaudio::CxAudioHidDevice {
public:
    using CxAudioHidDevice::AutoConfigure;
    using CxAudioHidDevice::CxAudioHidDevice;
};

// The magic byte and size code 2, erased bytes after them; the chip's register 0x1293 holds the
// size code too.
QJsonObject chipWithSmallEeprom() {
    const QJsonObject eeprom{
        {"size", 1024}, {"blocks", QJsonArray{QJsonObject{{"address", "0"}, {"hex", "4C02"}}}}};
    const QJsonObject registers{
        {"fill", 0}, {"blocks", QJsonArray{QJsonObject{{"address", "0x1293"}, {"hex", "02"}}}}};
    return {{"kind", "cx2070x"}, {"memories", QJsonObject{{"0", eeprom}, {"1", registers}}}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    discardQtMessages();
    const TemporaryInputFile file(data, size);
    conexant_machine::HidDevice headset;
    headset.chip = chipWithSmallEeprom();
    testsupport::MachineBuilder builder;
    builder.add(conexant_machine::deviceEntry(headset));
    const auto machine = builder.install();
    ConfiguredDevice* device =
        new ConfiguredDevice(*cxaudio::ChipFamilyOfType(cxaudio::DeviceType2070x), 0,
                             conexant_machine::openedInterface(
                                 testsupport::hidPaths(*machine).at(0), cxaudio::DeviceType2070x,
                                 inputReportLength, outputReportLength));
    // A device that cannot be configured would leave the restore untested.
    if (device->AutoConfigure() != 0)
        std::abort();
    device->EepromContentsOperation(cxaudio::EepromRestoreFromFile, file.path().wstring().c_str());
    device->Release();
    return 0;
}
