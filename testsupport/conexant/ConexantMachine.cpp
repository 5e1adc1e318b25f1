/*
 * Builds simulated machines from short descriptions of Conexant-like HID devices and opens
 * interfaces on them. deviceEntry() turns a description into the builder's entry, install()
 * gathers the entries into a machine, and openedInterface() fills the record that the cxaudio code
 * works on.
 */
#include "testsupport/conexant/ConexantMachine.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QString>

#include <cwchar>

namespace conexant_machine {
namespace {

// Sharing for both reading and writing lets the three handles of one interface be open side by
// side.
HANDLE openPath(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

} // namespace

testsupport::DeviceEntry deviceEntry(const HidDevice& device) {
    testsupport::DeviceEntry entry;
    entry.setup.name = device.name;
    // Writes end within the call, so that no write waits on the machine's pace.
    entry.setup.writesCompleteAtOnce = true;
    sim::UsbDescription& description = entry.setup.description;
    description.vendorId = device.vendorId;
    description.productId = device.productId;
    description.interfaces = {{.number = 0,
                               .collections = {testsupport::conexantCollection(
                                   device.inputReportLength, device.outputReportLength)}}};
    if (device.signature)
        description.indexedStrings = {{41, QString::fromLatin1(device.signature).toStdWString()}};
    entry.chip = device.chip;
    return entry;
}

std::shared_ptr<sim::Machine> install(const std::vector<HidDevice>& devices, double clockSpeed) {
    testsupport::MachineBuilder machine(clockSpeed);
    for (const HidDevice& device : devices)
        machine.add(deviceEntry(device));
    return machine.install();
}

cxaudio::CxHidInterface openedInterface(const std::wstring& path, std::int32_t deviceType,
                                        std::uint16_t inputReportLength,
                                        std::uint16_t outputReportLength) {
    cxaudio::CxHidInterface record;
    record.deviceType = deviceType;
    record.usagePage = 0x0C;
    record.usage = 1;
    record.inputReportLength = inputReportLength;
    record.outputReportLength = outputReportLength;
    // The record gets its own copy of the path, with one more element for the terminating null. It
    // comes from new[], so it has to be released with delete[].
    record.devicePath = new WCHAR[path.size() + 1];
    std::wmemcpy(record.devicePath, path.c_str(), path.size() + 1);
    // Opened without access rights, which is enough to query the device. The two handles after it
    // are overlapped, so each transfer on them needs an OVERLAPPED structure.
    record.deviceHandle = openPath(path, 0, 0);
    record.writeHandle = openPath(path, GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    record.readHandle = openPath(path, GENERIC_READ, FILE_FLAG_OVERLAPPED);
    // Manual-reset and signalled from the start: a wait before the first transfer returns at once.
    record.event = CreateEventW(nullptr, TRUE, TRUE, L"");
    record.mutex = CreateMutexW(nullptr, FALSE, nullptr);
    return record;
}

} // namespace conexant_machine
