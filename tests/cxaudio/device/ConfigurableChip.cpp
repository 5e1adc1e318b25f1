#include "tests/cxaudio/device/ConfigurableChip.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/HidAccess.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cwchar>
#include <string>

using namespace cxaudio;

namespace {

constexpr std::uint16_t inputReportLength = 33;
constexpr std::uint16_t outputReportLength = 37;

HANDLE openPath(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// What the device search hands the device object it builds.
CxHidInterface openedInterface(const std::wstring& path) {
    CxHidInterface record;
    record.deviceType = DeviceType2070x;
    record.usagePage = 0x0C;
    record.usage = 1;
    record.inputReportLength = inputReportLength;
    record.outputReportLength = outputReportLength;
    record.devicePath = new WCHAR[path.size() + 1];
    std::wmemcpy(record.devicePath, path.c_str(), path.size() + 1);
    record.deviceHandle = openPath(path, 0, 0);
    record.writeHandle = openPath(path, GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    record.readHandle = openPath(path, GENERIC_READ, FILE_FLAG_OVERLAPPED);
    record.event = CreateEventW(nullptr, TRUE, TRUE, L"");
    record.mutex = CreateMutexW(nullptr, FALSE, nullptr);
    return record;
}

} // namespace

void ConfigurableChip::open(const QJsonObject& memories) {
    conexant_machine::HidDevice chip;
    chip.inputReportLength = inputReportLength;
    chip.outputReportLength = outputReportLength;
    chip.chip = {{"kind", "cx2070x"}, {"memories", memories}};
    machine = conexant_machine::install({chip});
    const auto paths = testsupport::hidPaths(*machine);
    ASSERT_EQ(paths.size(), 1u);
    device.reset(
        new ConfigurableDevice(*ChipFamilyOfType(DeviceType2070x), 0, openedInterface(paths[0])));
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
