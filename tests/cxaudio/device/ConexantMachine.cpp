/*
 * Turns plain descriptions of Conexant HID devices into a simulated machine. install passes each
 * description through deviceEntry, which fills in the USB side and hands on the chip setup
 * unchanged, and adds the entries to a single builder in the order given. An empty list gives a
 * machine without devices.
 */
#include "tests/cxaudio/device/ConexantMachine.h"

#include "testsupport/Devices.h"
#include "testsupport/MachineBuilder.h"

#include <QString>

namespace conexant_machine {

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
    // Without a signature the string table stays empty, so a search has only the report lengths
    // and IDs to go by.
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

} // namespace conexant_machine
