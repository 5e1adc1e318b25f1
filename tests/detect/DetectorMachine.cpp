/*
 * Builds the simulated machines for the detector's tests and looks things up on them. Headsets are
 * written as JSON text, gathered into one scenario with the clock speed, and installed as the
 * current machine, whose HID paths and handles the other helpers then examine.
 */
#include "tests/detect/DetectorMachine.h"

#include "platform/HidClassDriver.h"
#include "tests/platform/SimulatedPc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace detector_machine {

QByteArray headset(const char* name, int vendorId, int productId, const QByteArray& fields) {
    const QByteArray entry = QStringLiteral(R"("name": "%1", "vendorId": %2, "productId": %3,
                                               "serialNumber": "%1-serial")")
                                 .arg(QLatin1String(name))
                                 .arg(vendorId)
                                 .arg(productId)
                                 .toUtf8();
    // The caller's fields come last, so a member given twice takes the caller's value when the
    // text is parsed.
    return "{" + entry + (fields.isEmpty() ? "" : ", " + fields) + "}";
}

std::shared_ptr<sim::Machine> install(std::initializer_list<QByteArray> devices,
                                      double clockSpeed) {
    QJsonArray entries;
    for (const QByteArray& device : devices)
        entries.append(QJsonDocument::fromJson(device).object());
    const QJsonObject scenario{{"clockSpeed", clockSpeed}, {"devices", entries}};
    return simulated_pc::installScenario(QJsonDocument(scenario).toJson());
}

std::wstring hidPath(const sim::Machine& machine, int vendorId, int productId) {
    wchar_t ids[32];
    // For example "vid_170d&pid_0100". The search is case-sensitive and relies on lower-case hex
    // digits in the paths; without a match the result is empty.
    std::swprintf(ids, 32, L"vid_%04x&pid_%04x", vendorId, productId);
    for (const auto& path : simulated_pc::hidPaths(machine)) {
        if (path.find(ids) != std::wstring::npos)
            return path;
    }
    return {};
}

bool handleUsable(HANDLE handle) {
    // HidD_GetAttributes expects the structure's size to be filled in beforehand.
    HIDD_ATTRIBUTES attributes{sizeof(attributes)};
    return HidD_GetAttributes(handle, &attributes);
}

std::string idText(const DeviceInstance& instance) {
    char text[16];
    std::snprintf(text, sizeof(text), "%04x:%04x", instance.id.vendorId, instance.id.productId);
    return text;
}

} // namespace detector_machine
