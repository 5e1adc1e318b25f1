/*
 * Builds a Machine from a scenario file. load() parses the JSON and hands the root object to
 * build(), which reads the devices, the settings, the services and the endpoints before it creates
 * the machine, so an error in the text is thrown before there is a machine. Devices without a
 * place are given one only when the whole list is known, and are then added in file order. Errors
 * gain context on their way out: the device's name first, then the path of the file.
 */
#include "sim/scenario/Scenario.h"

#include "sim/chips/ChipCatalog.h"
#include "sim/scenario/EndpointReader.h"
#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"
#include "sim/scenario/ServiceReader.h"
#include "sim/scenario/UsbDescriptionReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <set>

namespace sim {
namespace {

constexpr std::uint64_t maxU32 = 0xFFFFFFFF;
// A scenario's own file is small; a larger one is not a scenario.
constexpr qint64 largestScenario = 256 * 1024 * 1024;

std::int64_t microseconds(const QJsonObject& object, const QString& key) {
    const double ms = json::number(object, key, 0);
    // Written as a negated range so that a value that compares false with everything, such as NaN,
    // would be refused too.
    if (!(ms >= 0 && ms <= 1e9))
        json::refuse(key, object.value(key), QStringLiteral("not 0 to 1e9 milliseconds"));
    // 2.5 ms becomes 2500. The upper limit of 1e9 ms gives 1e12, well within 64 bits.
    return std::llround(ms * 1000);
}

// The device's "hub" and "port"; none when it names neither.
std::optional<UsbLocation> location(const QJsonObject& entry) {
    const QString hub = QStringLiteral("hub");
    const QString port = QStringLiteral("port");
    // A hub alone does not say where the device sits, so it is an error; a port alone means the
    // root hub.
    if (!entry.contains(port)) {
        if (entry.contains(hub))
            throw ScenarioError("field \"hub\" without \"port\"");
        return std::nullopt;
    }
    const auto number = json::unsignedValue(entry, port, 0, UsbLocation::maxPort);
    // Zero passes unsignedValue(), which checks only the upper bound, so it is refused here.
    if (number == 0)
        json::refuse(port, entry.value(port), QStringLiteral("below 1; ports count from 1"));
    return UsbLocation{
        .hub = static_cast<int>(json::unsignedValue(entry, hub, 0, UsbLocation::maxPort)),
        .port = static_cast<int>(number)};
}

// Devices that name no place take the lowest free root-hub ports, in their order, around the
// places the others name.
void placeUnplacedDevices(std::vector<DeviceSetup>& devices) {
    std::vector<UsbLocation> taken;
    // The named places are collected in a pass of their own, so that a device without one cannot
    // take a port that a later device names. With A unplaced, B at root port 1 and C unplaced, A
    // gets port 2 and C port 3.
    for (const DeviceSetup& device : devices) {
        if (device.location)
            taken.push_back(*device.location);
    }
    for (DeviceSetup& device : devices) {
        if (!device.location) {
            device.location = firstFreeRootPort(taken);
            // Keeps the next unplaced device from getting the same port.
            taken.push_back(*device.location);
        }
    }
}

} // namespace

std::shared_ptr<Machine> Scenario::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ScenarioError("cannot read " + path.toStdString());
    // Checked before readAll() brings the content into memory.
    if (file.size() > largestScenario)
        throw ScenarioError(path.toStdString() + " is too large for a scenario");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Text that does not parse gives an empty document, which is no object either, so this one
    // test covers both syntax errors and a root of another type.
    if (!document.isObject())
        throw ScenarioError(path.toStdString() + ": not a JSON object (" +
                            error.errorString().toStdString() + ")");
    try {
        // The folder of the scenario file is passed along as the base for a relative "stateFile".
        return build(document.object(), QFileInfo(path).absolutePath());
    } catch (const ScenarioError& e) {
        throw ScenarioError(path.toStdString() + ": " + e.what());
    }
}

std::shared_ptr<Machine> Scenario::build(const QJsonObject& scenario, const QString& folder) {
    std::vector<DeviceSetup> devices;
    std::set<std::string> names;
    for (const auto& entry : json::array(scenario, QStringLiteral("devices"))) {
        // The number counts from 1 and becomes part of the name of a device that has none.
        devices.push_back(readDevice(entry.toObject(), static_cast<int>(devices.size()) + 1));
        names.insert(devices.back().name);
    }
    MachineSettings settings = readSettings(scenario, folder);
    settings.services = ServiceReader::read(scenario);
    // Needs the names of all devices, so it comes after the loop above.
    settings.endpoints = EndpointReader::read(scenario, names);
    // Has to run before the devices are handed to the machine one by one, since placing one looks
    // at all the others.
    placeUnplacedDevices(devices);
    auto machine = Machine::create(std::move(settings));
    for (DeviceSetup& device : devices) {
        // Copied first, because the device is given away by move and its name may be gone when the
        // handler needs it.
        const std::string name = device.name;
        try {
            machine->addDevice(std::move(device));
        } catch (const ScenarioError& e) {
            throw ScenarioError("device \"" + name + "\": " + e.what());
        }
    }
    return machine;
}

MachineSettings Scenario::readSettings(const QJsonObject& scenario, const QString& folder) {
    MachineSettings settings;
    settings.clockSpeed = json::number(scenario, QStringLiteral("clockSpeed"), 1.0);
    // Zero and negative speeds are refused along with those above 1000000; 1.0 is the default.
    if (!(settings.clockSpeed > 0 && settings.clockSpeed <= 1e6))
        json::refuse(QStringLiteral("clockSpeed"), scenario.value(QStringLiteral("clockSpeed")),
                     QStringLiteral("not above 0 and at most 1000000"));
    // The maximum passed in keeps the value within 32 bits, so the cast loses nothing. The same
    // holds for the casts in readFault().
    settings.tickCountAtStart = static_cast<std::uint32_t>(
        json::unsignedValue(scenario, QStringLiteral("tickCountAtStart"), 0, maxU32));
    // An absolute path stays as it is; a relative one is resolved against the scenario's folder,
    // not the current directory.
    if (const auto stateFile = json::text(scenario, QStringLiteral("stateFile")))
        settings.stateFile =
            QDir(folder).absoluteFilePath(QString::fromStdWString(*stateFile)).toStdString();
    // A missing "system" gives an empty object, from which the two reads below take their
    // defaults.
    const QJsonObject system = json::object(scenario, QStringLiteral("system"));
    settings.process.windows64 = json::boolean(system, QStringLiteral("windows64"), true);
    const QString query = json::choice(
        system, QStringLiteral("isWow64Process"),
        {QStringLiteral("present"), QStringLiteral("missing"), QStringLiteral("failing")},
        QStringLiteral("present"));
    // The last branch needs no test of its own: choice() lets only the three names through. The
    // chains in readFault() rely on the same.
    settings.process.wow64Query =
        query == QLatin1String("missing")   ? ProcessFacts::Wow64Query::Missing
        : query == QLatin1String("failing") ? ProcessFacts::Wow64Query::Failing
                                            : ProcessFacts::Wow64Query::Present;
    return settings;
}

DeviceSetup Scenario::readDevice(const QJsonObject& entry, int number) {
    DeviceSetup setup;
    // Read outside the try block because the handler puts it in the message. The second device
    // without a name is called "device2".
    setup.name = entry.value(QStringLiteral("name"))
                     .toString(QStringLiteral("device%1").arg(number))
                     .toStdString();
    try {
        setup.description = UsbDescriptionReader::read(entry);
        setup.chip = ChipCatalog::create(json::object(entry, QStringLiteral("chip")));
        setup.latencyUs = microseconds(entry, QStringLiteral("latencyMs"));
        setup.installUs = microseconds(entry, QStringLiteral("installMs"));
        setup.writesCompleteAtOnce =
            json::boolean(entry, QStringLiteral("writesCompleteAtOnce"), false);
        setup.plugged = json::boolean(entry, QStringLiteral("plugged"), true);
        // Assigned only if the field is there: a 0 in the file is passed on as 0, while a missing
        // field leaves what DeviceSetup starts with. The next field works the same way.
        if (entry.contains(QStringLiteral("unplugAfterReports")))
            setup.unplugAfterReports =
                json::unsignedValue(entry, QStringLiteral("unplugAfterReports"), 0, UINT64_MAX);
        if (entry.contains(QStringLiteral("removalRequestAfterReports")))
            setup.removalRequestAfterReports = json::unsignedValue(
                entry, QStringLiteral("removalRequestAfterReports"), 0, UINT64_MAX);
        setup.vetoesRemoval = json::boolean(entry, QStringLiteral("vetoesRemoval"), false);
        // May stay empty here; build() fills it in through placeUnplacedDevices().
        setup.location = location(entry);
        for (const auto& fault : json::array(entry, QStringLiteral("faults")))
            setup.faults.push_back(readFault(fault.toObject()));
    } catch (const ScenarioError& e) {
        throw ScenarioError("device \"" + setup.name + "\": " + e.what());
    }
    return setup;
}

Fault Scenario::readFault(const QJsonObject& entry) {
    Fault fault;
    const QString effect = json::choice(entry, QStringLiteral("effect"),
                                        {QStringLiteral("fail"), QStringLiteral("refuse"),
                                         QStringLiteral("stall"), QStringLiteral("unexpected")},
                                        QStringLiteral("fail"));
    fault.effect = effect == QLatin1String("refuse")       ? Fault::Effect::Refuse
                   : effect == QLatin1String("stall")      ? Fault::Effect::Stall
                   : effect == QLatin1String("unexpected") ? Fault::Effect::Unexpected
                                                           : Fault::Effect::Fail;
    const QString requests =
        json::choice(entry, QStringLiteral("requests"),
                     {QStringLiteral("write"), QStringLiteral("read"), QStringLiteral("feature")},
                     QStringLiteral("write"));
    fault.requests = requests == QLatin1String("read")      ? RequestKind::Read
                     : requests == QLatin1String("feature") ? RequestKind::Feature
                                                            : RequestKind::Write;
    // "requests" defaults to "write", so a fault with the effect "unexpected" has to name "read"
    // itself. If the field is missing, the message shows the default.
    if (fault.effect == Fault::Effect::Unexpected && fault.requests != RequestKind::Read)
        json::refuse(QStringLiteral("requests"), requests,
                     QStringLiteral("not \"read\", the only requests unexpected reports answer"));
    fault.reportId =
        static_cast<std::uint8_t>(json::unsignedValue(entry, QStringLiteral("reportId"), 0, 0xFF));
    // The value that Fault starts with serves as the fallback, so the defaults of this field and
    // the next two are kept in Fault alone.
    fault.error = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("error"), fault.error, maxU32));
    fault.count = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("count"), fault.count, maxU32));
    fault.skip = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("skip"), fault.skip, maxU32));
    // Without the field, fault.mode keeps its initial value, which is not the same as naming
    // "normal". The empty fallback below is never used, as the key is known to be there.
    if (entry.contains(QStringLiteral("mode"))) {
        const QString mode =
            json::choice(entry, QStringLiteral("mode"),
                         {QStringLiteral("normal"), QStringLiteral("bootloader")}, {});
        fault.mode = mode == QLatin1String("bootloader") ? ChipMode::Bootloader : ChipMode::Normal;
    }
    return fault;
}

} // namespace sim
