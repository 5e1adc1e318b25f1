// Writes the demo's simulated PC as a scenario: a wireless set (a base and its headset, each
// with an Avnera chip), or with --conexant a headset with a CX2070x, the audio service, and the
// headset's endpoints as the defaults.

#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

testsupport::DeviceEntry setDevice(const char* name, std::uint16_t productId,
                                   const wchar_t* product, const QJsonObject& chip) {
    testsupport::DeviceEntry device =
        testsupport::avneraDevice(name, testsupport::orvaneVendorId, productId, chip);
    device.setup.description.manufacturer = L"Orvane";
    device.setup.description.product = product;
    return device;
}

// The endpoint IDs as Windows writes them: data flow, then a GUID ending in `number`.
std::wstring endpointId(int flow, int number) {
    return L"{0.0." + std::to_wstring(flow) + L".00000000}.{4f1c2a3b-0000-0000-0000-00000000000" +
           std::to_wstring(number) + L"}";
}

void addWirelessSet(testsupport::MachineBuilder& machine) {
    machine.add(setDevice("base", 0x0A4F, L"Wireless Base",
                          {{"chipId", 12}, {"revision", 3}, {"role", "host"}}));
    machine.add(setDevice("headset", 0x0A50, L"Headset One",
                          {{"chipId", 13}, {"revision", 2}, {"role", "client"}}));
}

// A wired headset whose CX2070x has a valid 64 KiB EEPROM (magic 0x4C, size code 8).
void addConexantHeadset(testsupport::MachineBuilder& machine) {
    testsupport::ConexantChipSetup chip;
    chip.kind = "cx2070x";
    chip.memories[0] = {.size = 0x10000, .blocks = {{0, {0x4C, 0x08}}}};
    chip.memories[1] = {.fill = 0};
    testsupport::DeviceEntry device = testsupport::conexantDevice("headset", chip);
    device.setup.description.manufacturer = L"Orvane";
    device.setup.description.product = L"Headset One";
    machine.add(std::move(device));
}

testsupport::MachineBuilder demoMachine(double clockSpeed, bool conexant) {
    using namespace testsupport;
    MachineBuilder machine(clockSpeed);
    machine.settings().stateFile = "state.json";
    if (conexant)
        addConexantHeadset(machine);
    else
        addWirelessSet(machine);
    machine.addService({.name = L"audiosrv",
                        .displayName = L"Windows Audio",
                        .stopUs = 500'000,
                        .startUs = 500'000,
                        .waitHintMs = 1000,
                        .checkPointUs = 250'000});
    machine.addEndpoint(headsetDefault(endpointId(renderFlow, 1), L"Orvane Headset One"));
    machine.addEndpoint(
        {.id = endpointId(renderFlow, 2), .name = L"Realtek High Definition Audio"});
    machine.addEndpoint(
        headsetDefault(endpointId(captureFlow, 3), L"Orvane Headset One", captureFlow));
    machine.addEndpoint(
        {.id = endpointId(captureFlow, 4), .name = L"Microphone Array", .flow = captureFlow});
    return machine;
}

} // namespace

int main(int argc, char* argv[]) {
    const bool conexant = argc > 1 && std::strcmp(argv[1], "--conexant") == 0;
    char** arguments = argv + (conexant ? 1 : 0);
    bool ok = argc - (conexant ? 1 : 0) == 3;
    const double clockSpeed = ok ? QString::fromLocal8Bit(arguments[1]).toDouble(&ok) : 0;
    if (!ok || clockSpeed <= 0) {
        std::fprintf(stderr, "usage: demo-machine [--conexant] CLOCK-SPEED SCENARIO-FILE\n");
        return 2;
    }
    if (!demoMachine(clockSpeed, conexant).writeScenario(QString::fromLocal8Bit(arguments[2]))) {
        std::fprintf(stderr, "demo-machine: cannot write %s\n", arguments[2]);
        return 1;
    }
    return 0;
}
