#include "tests/cxaudio/device/ConfigurableChip.h"

#include "testsupport/HidAccess.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <string>

using namespace cxaudio;

namespace {

constexpr std::uint16_t inputReportLength = 33;
constexpr std::uint16_t outputReportLength = 37;

} // namespace

void ConfigurableChip::open(const QJsonObject& memories) {
    conexant_machine::HidDevice chip;
    chip.inputReportLength = inputReportLength;
    chip.outputReportLength = outputReportLength;
    chip.chip = {{"kind", "cx2070x"}, {"memories", memories}};
    machine = conexant_machine::install({chip});
    const auto paths = testsupport::hidPaths(*machine);
    ASSERT_EQ(paths.size(), 1u);
    device.reset(new ConfigurableDevice(*ChipFamilyOfType(DeviceType2070x), 0,
                                        conexant_machine::openedInterface(paths[0], DeviceType2070x,
                                                                          inputReportLength,
                                                                          outputReportLength)));
}

void ConfigurableChip::open(const char* eeprom, const QJsonObject& registers) {
    QJsonArray registerBlocks;
    for (auto it = registers.begin(); it != registers.end(); ++it)
        registerBlocks.append(QJsonObject{{"address", it.key()}, {"hex", it.value()}});
    open(QJsonObject{
        {"0", QJsonObject{{"size", 32768},
                          {"blocks", QJsonArray{QJsonObject{{"address", "0"}, {"hex", eeprom}}}}}},
        {"1", QJsonObject{{"fill", 0}, {"blocks", registerBlocks}}}});
}
