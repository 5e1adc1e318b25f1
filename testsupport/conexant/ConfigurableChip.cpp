/*
 * Sets up a simulated Conexant chip with chosen memory contents and a device object connected to
 * it. Two of the ways to open it turn an EEPROM image and registers into JSON, with the EEPROM as
 * memory "0" and the registers as memory "1", and hand that to the first open(), which installs
 * the machine and builds the device on its one HID path. eeprom() reads the machine's final state,
 * so it needs an open before it.
 */
#include "testsupport/conexant/ConfigurableChip.h"

#include "cxaudio/core/StatusCode.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>

#include <string>

using namespace cxaudio;

// Sets the pauses before the register access, then waits 10 ms whether or not that access
// succeeded. The status returned is that of the access.
std::int32_t ConfigurableDevice::PrepareAndPaceEepromAsACx2070x() {
    CxMemoryLayout& eeprom = Memory().Layout(eepromMemoryType);
    eeprom.writePauseMs = 20;
    eeprom.readRequestPauseMs = 6;
    const std::int32_t status = RegisterSetBit(0x1000, 7);
    Sleep(10);
    return status;
}

void ConfigurableChip::open(const QJsonObject& memories, const ChipKind& chip,
                            const testsupport::DeviceChange& change) {
    // A device opened before goes with its machine.
    device.reset();
    // Hides the member of the same name, which is why the member is written with this-> below.
    conexant_machine::HidDevice device;
    device.inputReportLength = chip.inputReportLength;
    device.outputReportLength = chip.outputReportLength;
    device.chip = {{"kind", chip.kind}, {"memories", memories}};
    testsupport::MachineBuilder builder;
    // A change works on the builder's own setup, so it has to run before install() makes the
    // machine from it.
    sim::DeviceSetup& setup = builder.add(conexant_machine::deviceEntry(device)).setup;
    if (change)
        change(setup);
    machine = builder.install();
    const auto paths = testsupport::hidPaths(*machine);
    ASSERT_EQ(paths.size(), 1u);
    // The chip's type has to be one that ChipFamilyOfType() finds a family for, since its result
    // is dereferenced here.
    this->device.reset(new ConfigurableDevice(
        *ChipFamilyOfType(chip.deviceType), 0,
        conexant_machine::openedInterface(paths[0], chip.deviceType, chip.inputReportLength,
                                          chip.outputReportLength)));
    if (chip.deviceType == DeviceType2070x) {
        ASSERT_EQ(this->device->PrepareAndPaceEepromAsACx2070x(), StatusOk);
    }
}

// The EEPROM gets the size of the chip kind, however short the hex text is.
void ConfigurableChip::open(const char* eeprom, const QJsonObject& registers,
                            const ChipKind& chip) {
    QJsonArray registerBlocks;
    // Each key is a block's address and its value the block's bytes: {"0x1000": "80"} becomes one
    // block at 0x1000.
    for (auto it = registers.begin(); it != registers.end(); ++it)
        registerBlocks.append(QJsonObject{{"address", it.key()}, {"hex", it.value()}});
    open(QJsonObject{{"0", QJsonObject{{"size", chip.eepromSize},
                                       {"blocks", QJsonArray{QJsonObject{{"address", "0"},
                                                                         {"hex", eeprom}}}}}},
                     {"1", QJsonObject{{"fill", 0}, {"blocks", registerBlocks}}}},
         chip);
}

void ConfigurableChip::openConfigured(const std::vector<std::uint8_t>& eeprom,
                                      const testsupport::DeviceChange& change) {
    // Byte 1 is taken as the size code below, so a shorter image will not do.
    ASSERT_GE(eeprom.size(), 2u);
    const auto bytes = QByteArray(reinterpret_cast<const char*>(eeprom.data()),
                                  static_cast<qsizetype>(eeprom.size()));
    // The CX2070x's register that holds the EEPROM size code as the chip knows it: matching the
    // EEPROM, the chip takes whole frames of EEPROM bytes.
    const QJsonObject sizeCode{{"address", "0x1293"},
                               {"hex", QString::fromLatin1(bytes.mid(1, 1).toHex())}};
    // Here the image's own length is the EEPROM size. An image that starts with the bytes 01 0c
    // puts "0c" into the register at 0x1293.
    open(QJsonObject{{"0",
                      QJsonObject{{"size", static_cast<qint64>(eeprom.size())},
                                  {"blocks", QJsonArray{QJsonObject{
                                                 {"address", "0"},
                                                 {"hex", QString::fromLatin1(bytes.toHex())}}}}}},
                     {"1", QJsonObject{{"fill", 0}, {"blocks", QJsonArray{sizeCode}}}}},
         cx2070xChip, change);
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
}

// Takes the first device, the only one open() adds, and returns the whole EEPROM, not just the
// bytes written.
std::vector<std::uint8_t> ConfigurableChip::eeprom() const {
    const QJsonObject state = machine->finalState().value("devices").toArray().at(0).toObject();
    const QJsonObject memories = state["chip"].toObject()["memories"].toObject();
    const QByteArray bytes =
        QByteArray::fromHex(memories["0"].toObject()["hex"].toString().toLatin1());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
