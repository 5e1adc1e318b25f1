/*
 * Sets up the simulated machine that the benchmarks run on and opens its headset through the
 * platform layer. The machine has to be installed before the headset is opened; its device tree
 * supplies the path for that.
 */
#include "bench/BenchMachine.h"

#include "platform/DeviceFiles.h"
#include "platform/simulated/MachineAccess.h"
#include "sim/EchoRegisterChip.h"

namespace bench_machine {

std::shared_ptr<sim::Machine> install() {
    auto machine = std::make_shared<sim::Machine>();
    sim::UsbDescription description;
    description.vendorId = 0x3F2A;
    description.productId = 0x0A4F;
    description.interfaces = {{.collections = {{.capabilities = {
                                                    .outputReportLength = reportLength,
                                                    .featureReportLength = reportLength,
                                                }}}}};
    machine->addDevice(
        {.name = "headset",
         .description = description,
         .chip = std::make_unique<sim::EchoRegisterChip>(QJsonObject{{"echo", false}})});
    platform::simulated::MachineAccess::install(machine);
    return machine;
}

// Takes the first HID interface in the tree; the path is empty when there is none.
std::wstring headsetPath(const sim::Machine& machine) {
    const sim::DeviceTree tree = machine.deviceTree();
    for (const auto& entry : tree.interfaces()) {
        if (entry.interfaceClass == sim::hidInterfaceClass)
            return entry.path;
    }
    return {};
}

// The share flags let other handles to the headset be open beside this one. Reads and writes on it
// need an OVERLAPPED structure, and the caller closes it.
HANDLE openHeadset(const sim::Machine& machine, DWORD access) {
    return CreateFileW(headsetPath(machine).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

} // namespace bench_machine
