// Writes the demo's simulated PC as a scenario: a wireless set (a base and its headset, each
// with an Avnera chip), the audio service, and the headset's endpoints as the defaults.

#include "testsupport/Devices.h"
#include "testsupport/Endpoints.h"
#include "testsupport/MachineBuilder.h"

#include <QString>

#include <cstdio>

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

testsupport::MachineBuilder demoMachine(double clockSpeed) {
    using namespace testsupport;
    MachineBuilder machine(clockSpeed);
    machine.settings().stateFile = "state.json";
    machine.add(setDevice("base", 0x0A4F, L"Wireless Base",
                          {{"chipId", 12}, {"revision", 3}, {"role", "host"}}));
    machine.add(setDevice("headset", 0x0A50, L"Headset One",
                          {{"chipId", 13}, {"revision", 2}, {"role", "client"}}));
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
    bool ok = argc == 3;
    const double clockSpeed = ok ? QString::fromLocal8Bit(argv[1]).toDouble(&ok) : 0;
    if (!ok || clockSpeed <= 0) {
        std::fprintf(stderr, "usage: demo-machine CLOCK-SPEED SCENARIO-FILE\n");
        return 2;
    }
    if (!demoMachine(clockSpeed).writeScenario(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "demo-machine: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
