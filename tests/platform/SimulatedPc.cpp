/*
 * Builds simulated machines from JSON scenarios, installs them as the platform's current machine
 * and opens their headset through the ordinary file functions. The helpers of the shared tests
 * rest on the same path: a scenario is installed, the HID paths are read from the current
 * machine's tree, and the first one is opened. A machine therefore has to be installed before a
 * headset is opened.
 */
#include "tests/platform/SimulatedPc.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"
#include "sim/Scenario.h"
#include "tests/platform/shared/TestPc.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace simulated_pc {

std::shared_ptr<sim::Machine> installHeadset(const QByteArray& deviceFields, double clockSpeed) {
    QJsonObject device = QJsonDocument::fromJson(R"({
        "name": "headset", "vendorId": "0x3F2A", "productId": "0x0A4F", "version": "0x0102",
        "manufacturer": "Orvane", "product": "Headset One", "serialNumber": "A1",
        "indexedStrings": {"41": "CHAN_TEST"},
        "interfaces": [{"number": 3, "collections": [{
            "usagePage": "0x0C", "usage": 1, "inputReportLength": 33,
            "outputReportLength": 37, "featureReportLength": 9}]}],
        "chip": {"kind": "echo-register"}})")
                             .object();
    // The braces turn the bare members into an object. No fields give "{}" and change nothing;
    // text that does not parse also yields an empty object.
    const QJsonObject changes = QJsonDocument::fromJson("{" + deviceFields + "}").object();
    // Replacement is by whole member: a new "interfaces" array takes the place of the old one and
    // is not merged with it.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        device.insert(it.key(), it.value());
    const QJsonObject scenario{{"clockSpeed", clockSpeed}, {"devices", QJsonArray{device}}};
    return installScenario(QJsonDocument(scenario).toJson());
}

std::shared_ptr<sim::Machine> installScenario(const QByteArray& json) {
    auto machine = sim::Scenario::build(QJsonDocument::fromJson(json).object(), {});
    platform::simulated::MachineAccess::install(machine);
    return machine;
}

std::vector<std::wstring> hidPaths(const sim::Machine& machine) {
    std::vector<std::wstring> paths;
    // The local tree keeps the entries in place while the loop reads them.
    const sim::DeviceTree tree = machine.deviceTree();
    for (const auto& entry : tree.interfaces()) {
        if (entry.interfaceClass == sim::hidInterfaceClass)
            paths.push_back(entry.path);
    }
    return paths;
}

HANDLE openHeadset(bool overlapped) {
    // Without a HID interface at(0) throws std::out_of_range, so a missing headset shows up before
    // any file is opened.
    const auto paths = hidPaths(*platform::simulated::MachineAccess::current());
    return CreateFileW(paths.at(0).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
}

} // namespace simulated_pc

namespace test_pc {

void startWithoutDevices() {
    simulated_pc::installScenario("{}");
}

// The order of the members matters: the machine is installed before the file is opened on it.
struct OverlappedPeer::Ends {
    std::shared_ptr<sim::Machine> machine = simulated_pc::installHeadset();
    HANDLE file = simulated_pc::openHeadset();
};

OverlappedPeer::OverlappedPeer()
    : ends_(std::make_unique<Ends>()) {
    EXPECT_NE(ends_->file, INVALID_HANDLE_VALUE);
}

OverlappedPeer::~OverlappedPeer() {
    CloseHandle(ends_->file);
}

HANDLE OverlappedPeer::file() const {
    return ends_->file;
}

// Returns once the write has finished, so the report and the OVERLAPPED on the stack outlive the
// request. WriteFile's own result is ignored because a pending write also returns FALSE;
// GetOverlappedResult waits and decides.
void OverlappedPeer::send(BYTE marker) {
    // The headset's chip answers each output report (37 bytes) with an input report that
    // starts with the same bytes.
    BYTE report[37]{0x01, marker};
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    WriteFile(ends_->file, report, sizeof(report), nullptr, &overlapped);
    EXPECT_TRUE(GetOverlappedResult(ends_->file, &overlapped, &written, TRUE));
    CloseHandle(overlapped.hEvent);
}

} // namespace test_pc
