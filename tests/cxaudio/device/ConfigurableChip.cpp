/*
 * Puts one simulated chip on a machine and wraps its HID interface in a ConfigurableDevice,
 * leaving AutoConfigure to the test. The overload taking an EEPROM string only builds the memory
 * description and ends in the general one.
 */
#include "tests/cxaudio/device/ConfigurableChip.h"

#include "testsupport/HidAccess.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <string>

using namespace cxaudio;

void ConfigurableChip::open(const QJsonObject& memories, const ChipKind& chip) {
    // A device opened before goes with its machine.
    device.reset();
    // Hides the member of the same name, which is why the member is reached through this-> below.
    conexant_machine::HidDevice device;
    device.inputReportLength = chip.inputReportLength;
    device.outputReportLength = chip.outputReportLength;
    device.chip = {{"kind", chip.kind}, {"memories", memories}};
    machine = conexant_machine::install({device});
    const auto paths = testsupport::hidPaths(*machine);
    ASSERT_EQ(paths.size(), 1u);
    // The family lookup is dereferenced at once, so the chip's device type must be one that the
    // family table knows.
    this->device.reset(new ConfigurableDevice(
        *ChipFamilyOfType(chip.deviceType), 0,
        conexant_machine::openedInterface(paths[0], chip.deviceType, chip.inputReportLength,
                                          chip.outputReportLength)));
}

void ConfigurableChip::open(const char* eeprom, const QJsonObject& registers,
                            const ChipKind& chip) {
    QJsonArray registerBlocks;
    // Keys are addresses and values hex bytes: {"0x1293": "07"} becomes one block at 0x1293.
    for (auto it = registers.begin(); it != registers.end(); ++it)
        registerBlocks.append(QJsonObject{{"address", it.key()}, {"hex", it.value()}});
    open(QJsonObject{{"0", QJsonObject{{"size", chip.eepromSize},
                                       {"blocks", QJsonArray{QJsonObject{{"address", "0"},
                                                                         {"hex", eeprom}}}}}},
                     {"1", QJsonObject{{"fill", 0}, {"blocks", registerBlocks}}}},
         chip);
}
