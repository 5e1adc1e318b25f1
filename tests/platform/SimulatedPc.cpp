#include "tests/platform/SimulatedPc.h"

#include "platform/DeviceFiles.h"
#include "platform/simulated/MachineAccess.h"
#include "sim/Scenario.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace simulated_pc {

std::shared_ptr<sim::Machine> installHeadset(const QByteArray& deviceFields) {
    QJsonObject device = QJsonDocument::fromJson(R"({
        "name": "headset", "vendorId": "0x3F2A", "productId": "0x0A4F", "version": "0x0102",
        "manufacturer": "Orvane", "product": "Headset One", "serialNumber": "A1",
        "indexedStrings": {"41": "CHAN_TEST"},
        "interfaces": [{"number": 3, "collections": [{
            "usagePage": "0x0C", "usage": 1, "inputReportLength": 33,
            "outputReportLength": 37, "featureReportLength": 9}]}],
        "chip": {"kind": "echo-register"}})")
                             .object();
    const QJsonObject changes = QJsonDocument::fromJson("{" + deviceFields + "}").object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        device.insert(it.key(), it.value());
    const QJsonObject scenario{{"clockSpeed", 1000}, {"devices", QJsonArray{device}}};
    return installScenario(QJsonDocument(scenario).toJson());
}

std::shared_ptr<sim::Machine> installScenario(const QByteArray& json) {
    auto machine = sim::Scenario::build(QJsonDocument::fromJson(json).object(), {});
    platform::simulated::MachineAccess::install(machine);
    return machine;
}

std::vector<std::wstring> hidPaths(const sim::Machine& machine) {
    std::vector<std::wstring> paths;
    const sim::DeviceTree tree = machine.deviceTree();
    for (const auto& entry : tree.interfaces()) {
        if (entry.interfaceClass == sim::hidInterfaceClass)
            paths.push_back(entry.path);
    }
    return paths;
}

HANDLE openHeadset(bool overlapped) {
    const auto paths = hidPaths(*platform::simulated::MachineAccess::current());
    return CreateFileW(paths.at(0).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
}

} // namespace simulated_pc
