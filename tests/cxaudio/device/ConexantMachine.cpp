#include "tests/cxaudio/device/ConexantMachine.h"

#include "tests/platform/SimulatedPc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace conexant_machine {

QByteArray deviceEntry(const HidDevice& device) {
    // Writes end within the call, so that no write waits on the machine's pace.
    QJsonObject entry{{"writesCompleteAtOnce", true}};
    entry.insert("name", device.name);
    entry.insert("vendorId", device.vendorId);
    entry.insert("productId", device.productId);
    QJsonObject collection{{"usagePage", 0x0C},
                           {"usage", 1},
                           {"featureReportLength", 0},
                           {"inputReportLength", device.inputReportLength},
                           {"outputReportLength", device.outputReportLength}};
    entry.insert("interfaces",
                 QJsonArray{QJsonObject{{"number", 0}, {"collections", QJsonArray{collection}}}});
    if (device.signature)
        entry.insert("indexedStrings", QJsonObject{{"41", device.signature}});
    const QJsonObject changes = QJsonDocument::fromJson("{" + device.fields + "}").object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        entry.insert(it.key(), it.value());
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

std::shared_ptr<sim::Machine> install(const QByteArray& deviceEntries, double clockSpeed) {
    return simulated_pc::installScenario(R"({"clockSpeed": )" + QByteArray::number(clockSpeed) +
                                         R"(, "devices": [)" + deviceEntries + "]}");
}

} // namespace conexant_machine
