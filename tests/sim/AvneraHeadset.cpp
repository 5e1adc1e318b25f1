/*
 * Builds a one-headset machine from scenario JSON and digs single fields out of its final state. A
 * test installs the machine, waits until the HID path turns up, talks to the chip through it, and
 * then asks for the log, memory or violations. Each of these accessors takes a fresh final state,
 * so two calls can differ while the machine runs.
 */
#include "tests/sim/AvneraHeadset.h"

#include "platform/KernelObjects.h"
#include "tests/platform/SimulatedPc.h"

#include <QJsonArray>

#include <cstdio>

namespace avnera_headset {
namespace {

QJsonObject headset(const sim::Machine& machine) {
    return machine.finalState().value(QStringLiteral("devices"))[0].toObject();
}

QStringList texts(const QJsonValue& array) {
    QStringList texts;
    for (const auto& text : array.toArray())
        texts.append(text.toString());
    return texts;
}

} // namespace

std::shared_ptr<sim::Machine> install(const QByteArray& chipFields, double clockSpeed) {
    // Empty `chipFields` must not leave a comma behind "avnera", since JSON allows none before the
    // closing brace.
    const QByteArray separator = chipFields.isEmpty() ? "" : ", ";
    return simulated_pc::installScenario(
        R"({"clockSpeed": )" + QByteArray::number(clockSpeed) + R"(, "devices": [{
            "name": "headset", "vendorId": )" +
        QByteArray::number(vendorId) + R"(, "productId": )" + QByteArray::number(productId) + R"(,
            "interfaces": [{"number": 3, "collections": [{"featureReportLength": 263}]}],
            "chip": {"kind": "avnera")" +
        separator + chipFields + "}}]}");
}

std::wstring waitForPath(const sim::Machine& machine, std::uint16_t vendor, std::uint16_t product) {
    wchar_t ids[32];
    // Gives "vid_3f2a&pid_0a4f" for 0x3F2A and 0x0A4F; the search is case-sensitive, so the digits
    // must be lower case as in the paths.
    std::swprintf(ids, std::size(ids), L"vid_%04x&pid_%04x", vendor, product);
    for (int waited = 0; waited <= 5000; waited += 10) {
        for (const auto& path : simulated_pc::hidPaths(machine)) {
            if (path.find(ids) != std::wstring::npos)
                return path;
        }
        Sleep(10);
    }
    return {};
}

QJsonObject chipState(const sim::Machine& machine) {
    return headset(machine).value(QStringLiteral("chip")).toObject();
}

QStringList violations(const sim::Machine& machine) {
    return texts(headset(machine).value(QStringLiteral("violations")));
}

QStringList chipLog(const sim::Machine& machine) {
    return texts(chipState(machine).value(QStringLiteral("log")));
}

QString memoryHex(const sim::Machine& machine) {
    return chipState(machine).value(QStringLiteral("memory"))[QStringLiteral("hex")].toString();
}

} // namespace avnera_headset
