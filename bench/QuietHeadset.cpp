/*
 * Adds a plain headset to a machine builder, adjusts it through the returned reference, and only
 * then installs the machine.
 */
#include "bench/QuietHeadset.h"

#include "testsupport/machine/Devices.h"
#include "testsupport/machine/MachineBuilder.h"

std::shared_ptr<sim::Machine> installQuietHeadset() {
    testsupport::MachineBuilder machine(1);
    testsupport::DeviceEntry& headset = machine.add(testsupport::plainDevice(
        "headset", testsupport::orvaneVendorId, testsupport::headsetProductId));
    // The assignment replaces the whole interface list with one interface of one collection;
    // capabilities not named keep their defaults.
    headset.setup.description.interfaces = {
        {.collections = {{.capabilities = {
                              .outputReportLength = reportLength,
                              .featureReportLength = reportLength,
                          }}}}};
    headset.chip = {{"echo", false}};
    return machine.install();
}
