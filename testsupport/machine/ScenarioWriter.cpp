/*
 * Converts setup structures to scenario JSON from the top down: write() builds the lists of
 * devices, services and endpoints, and each entry is put together by a helper for its type.
 * Enumerations become words through tables indexed by their numeric value, so the order of a table
 * must follow the order of its enumerators. Values that are not set are treated in one of two
 * ways, which must not be mixed up: insertText() writes null, while insertIfSet() and the checks
 * on empty strings leave the key out.
 */
#include "testsupport/machine/ScenarioWriter.h"

#include "sim/scenario/JsonFields.h"

#include <QJsonArray>

#include <optional>
#include <string>

namespace testsupport {
namespace {

QString text(const std::wstring& value) {
    return QString::fromStdWString(value);
}

// Dividing as a double keeps fractions: 1500 microseconds become 1.5 ms, where integer division
// would give 1.
double milliseconds(std::int64_t microseconds) {
    return double(microseconds) / 1000;
}

// An absent text is written as null, which stands for "none" where the reader's default is a text.
void insertText(QJsonObject& object, const char* key, const std::optional<std::wstring>& value) {
    // A default QJsonValue is null, so the key is present in both cases. A text that is set but
    // empty is written as "" and stays distinct from null.
    object.insert(QLatin1String(key), value ? QJsonValue(text(*value)) : QJsonValue());
}

QJsonArray texts(const std::vector<std::wstring>& values) {
    QJsonArray array;
    for (const std::wstring& value : values)
        array.append(text(value));
    return array;
}

QJsonObject capabilities(const sim::HidCapabilities& c) {
    return {{"usagePage", c.usagePage},
            {"usage", c.usage},
            {"inputReportLength", c.inputReportLength},
            {"outputReportLength", c.outputReportLength},
            {"featureReportLength", c.featureReportLength},
            {"inputButtonCaps", c.inputButtonCaps},
            {"inputValueCaps", c.inputValueCaps},
            {"inputDataIndices", c.inputDataIndices},
            {"outputButtonCaps", c.outputButtonCaps},
            {"outputValueCaps", c.outputValueCaps},
            {"outputDataIndices", c.outputDataIndices},
            {"featureButtonCaps", c.featureButtonCaps},
            {"featureValueCaps", c.featureValueCaps},
            {"featureDataIndices", c.featureDataIndices}};
}

QJsonObject collection(const sim::HidCollectionDescription& description) {
    // The capabilities lie flat in the collection's own object, next to its links and names, not
    // in an object of their own.
    QJsonObject entry = capabilities(description.capabilities);
    QJsonArray links;
    for (const sim::LinkCollection& link : description.linkCollections)
        links.append(QJsonObject{{"usagePage", link.usagePage},
                                 {"usage", link.usage},
                                 {"parent", link.parent},
                                 {"collectionType", link.collectionType},
                                 {"isAlias", link.isAlias}});
    entry.insert("linkCollections", links);
    insertText(entry, "friendlyName", description.friendlyName);
    insertText(entry, "description", description.description);
    entry.insert("enumerator", text(description.enumerator));
    entry.insert("problem", qint64(description.problem));
    return entry;
}

QJsonObject interface(const sim::UsbInterfaceDescription& description) {
    QJsonArray collections;
    for (const sim::HidCollectionDescription& entry : description.collections)
        collections.append(collection(entry));
    QJsonObject entry{{"number", description.number}, {"collections", collections}};
    insertText(entry, "description", description.description);
    return entry;
}

// Adds the USB description's keys straight to the caller's device object, so they share one level
// with "name", "chip" and the other device keys. A key added here must not have the name of one
// that device() inserts, since a later insert replaces the earlier value.
void insertDescription(QJsonObject& device, const sim::UsbDescription& description) {
    device.insert("vendorId", description.vendorId);
    device.insert("productId", description.productId);
    device.insert("version", description.version);
    insertText(device, "manufacturer", description.manufacturer);
    insertText(device, "product", description.product);
    insertText(device, "serialNumber", description.serialNumber);
    QJsonObject strings;
    // Object keys are text, so the string with index 5 is stored under "5".
    for (const auto& [index, value] : description.indexedStrings)
        strings.insert(QString::number(index), text(value));
    device.insert("indexedStrings", strings);
    insertText(device, "friendlyName", description.friendlyName);
    insertText(device, "description", description.description);
    device.insert("composite", description.composite);
    QJsonArray interfaces;
    for (const sim::UsbInterfaceDescription& entry : description.interfaces)
        interfaces.append(interface(entry));
    device.insert("interfaces", interfaces);
}

// The effect and the kind of request pick their words by position: value 0 gives "fail" and
// "write". An enumerator added to either type needs a word at the same place in its table, or the
// index runs past the end.
QJsonObject fault(const sim::Fault& fault) {
    const char* effects[] = {"fail", "refuse", "stall", "unexpected"};
    const char* requests[] = {"write", "read", "feature"};
    QJsonObject entry{
        {"effect", effects[int(fault.effect)]}, {"requests", requests[int(fault.requests)]},
        {"error", qint64(fault.error)},         {"count", qint64(fault.count)},
        {"skip", qint64(fault.skip)},           {"reportId", fault.reportId}};
    // A fault without a mode gets no "mode" key. Of the modes, Bootloader has its own word, and
    // any other value is written as "normal".
    if (fault.mode)
        entry.insert("mode", *fault.mode == sim::ChipMode::Bootloader ? "bootloader" : "normal");
    return entry;
}

QJsonObject device(const DeviceEntry& entry) {
    const sim::DeviceSetup& setup = entry.setup;
    QJsonObject device{{"name", QString::fromStdString(setup.name)}};
    insertDescription(device, setup.description);
    device.insert("chip", entry.chip);
    // The setup counts in microseconds and the scenario in milliseconds, so a latency of 250 is
    // written as 0.25.
    device.insert("latencyMs", milliseconds(setup.latencyUs));
    device.insert("writesCompleteAtOnce", setup.writesCompleteAtOnce);
    device.insert("installMs", milliseconds(setup.installUs));
    QJsonArray faults;
    // Inside this loop `entry` is the fault and hides the parameter of the same name; the device's
    // own data is reached through `setup`.
    for (const sim::Fault& entry : setup.faults)
        faults.append(fault(entry));
    device.insert("faults", faults);
    // The test is for a value being set, not for it being above zero, so a count of 0 is still
    // written. The removal request below follows the same rule.
    if (setup.unplugAfterReports)
        device.insert("unplugAfterReports", qint64(*setup.unplugAfterReports));
    if (setup.removalRequestAfterReports)
        device.insert("removalRequestAfterReports", qint64(*setup.removalRequestAfterReports));
    device.insert("vetoesRemoval", setup.vetoesRemoval);
    device.insert("plugged", setup.plugged);
    // Hub and port come from one optional, so they are written together or not at all.
    if (setup.location) {
        device.insert("hub", setup.location->hub);
        device.insert("port", setup.location->port);
    }
    return device;
}

QJsonObject serviceFault(const sim::ServiceFault& fault) {
    // The words follow the numeric order of the calls, from 0 for "open" to 4 for "start".
    const char* calls[] = {"open", "query", "control", "enumerate", "start"};
    return {{"call", calls[int(fault.call)]},
            {"error", qint64(fault.error)},
            {"skip", qint64(fault.skip)},
            {"count", qint64(fault.count)}};
}

QJsonObject service(const sim::ServiceSetup& setup) {
    // The table starts at ServiceState::Stopped, whatever its number, so the index used below is
    // the distance from it: Stopped gives 0, "stopped", and a state three above it gives 3,
    // "running". The states must be numbered without gaps.
    const char* states[] = {"stopped", "start pending", "stop pending", "running"};
    const char* hangs[] = {"none", "stop", "start"};
    QJsonArray faults;
    for (const sim::ServiceFault& entry : setup.faults)
        faults.append(serviceFault(entry));
    QJsonObject service{{"name", text(setup.name)},
                        {"state", states[int(setup.state) - int(sim::ServiceState::Stopped)]},
                        {"stopMs", milliseconds(setup.stopUs)},
                        {"startMs", milliseconds(setup.startUs)},
                        {"waitHintMs", qint64(setup.waitHintMs)},
                        {"checkPointMs", milliseconds(setup.checkPointUs)},
                        {"hangs", hangs[int(setup.hangs)]},
                        {"exitCode", qint64(setup.exitCode)},
                        {"dependsOn", texts(setup.dependsOn)},
                        {"faults", faults}};
    // An empty display name counts as not given and leaves the key out.
    if (!setup.displayName.empty())
        service.insert("displayName", text(setup.displayName));
    return service;
}

// The state's bit (1, 2, 4, 8) picks its name.
QString endpointState(std::uint32_t state) {
    const char* names[] = {"active", "disabled", "not present", "unplugged"};
    // The whole value is compared, not just one bit of it. State 4 equals 1u << 2 and gives "not
    // present", while 0 or a combination such as 3 matches nothing and gives an empty text.
    for (int bit = 0; bit < 4; ++bit) {
        if (state == 1u << bit)
            return names[bit];
    }
    return {};
}

QJsonObject endpoint(const sim::EndpointSetup& setup) {
    const char* flows[] = {"render", "capture"};
    const char* roles[] = {"console", "multimedia", "communications"};
    QJsonArray defaultFor;
    // Roles are plain integers used directly as indices, so they must lie between 0 and 2, and the
    // flow must be 0 or 1. The test constants keep to this: everyRole is written as "console",
    // "multimedia", "communications".
    for (int role : setup.defaultFor)
        defaultFor.append(roles[role]);
    QJsonObject endpoint{{"flow", flows[setup.flow]},
                         {"state", endpointState(setup.state)},
                         {"defaultFor", defaultFor}};
    // An empty ID, device or replaced endpoint means "not given", and its key is left out. The
    // name is an optional instead, so it is written as null when absent.
    if (!setup.id.empty())
        endpoint.insert("id", text(setup.id));
    insertText(endpoint, "name", setup.name);
    if (!setup.device.empty())
        endpoint.insert("device", QString::fromStdString(setup.device));
    if (!setup.replaces.empty())
        endpoint.insert("replaces", text(setup.replaces));
    return endpoint;
}

// Gathers values from two parts of the settings under one key: the two Windows-on-Windows answers
// come from the process settings, the elevation from the service settings.
QJsonObject system(const sim::MachineSettings& settings) {
    const char* queries[] = {"present", "missing", "failing"};
    return {{"windows64", settings.process.windows64},
            {"isWow64Process", queries[int(settings.process.wow64Query)]},
            {"elevated", settings.services.elevated}};
}

template <typename Value>
void insertIfSet(QJsonObject& object, const char* key, const std::optional<Value>& value) {
    // Presence decides, not the value, so a fill byte of 0 is written. The cast to qint64 holds
    // any 32-bit unsigned value and names one QJsonValue constructor, where such a value on its
    // own would fit several equally well and not compile.
    if (value)
        object.insert(QLatin1String(key), qint64(*value));
}

// For an optional string the compiler prefers this plain function to the template, whose cast to a
// number would not compile for text.
void insertIfSet(QJsonObject& object, const char* key, const std::optional<std::string>& value) {
    if (value)
        object.insert(QLatin1String(key), QString::fromStdString(*value));
}

} // namespace

// "size" and "fill" appear only when they are set, while "blocks" is written even when it is
// empty. A block's address goes out as a number and its bytes as hexadecimal text.
QJsonObject ScenarioWriter::memory(const MemorySetup& setup) {
    QJsonObject memory;
    insertIfSet(memory, "size", setup.size);
    insertIfSet(memory, "fill", setup.fill);
    QJsonArray blocks;
    for (const MemorySetup::Block& block : setup.blocks)
        blocks.append(QJsonObject{{"address", qint64(block.address)},
                                  {"hex", sim::json::hexText(block.bytes)}});
    memory.insert("blocks", blocks);
    return memory;
}

QJsonObject ScenarioWriter::conexantChip(const ConexantChipSetup& setup) {
    QJsonObject memories;
    // Each memory is stored under its type in decimal, the same form of key by which
    // FinalState::conexantMemory() finds it in the final state.
    for (const auto& [type, entry] : setup.memories)
        memories.insert(QString::number(type), memory(entry));
    QJsonObject chip{{"kind", QString::fromStdString(setup.kind)}, {"memories", memories}};
    insertIfSet(chip, "chipVersion", setup.chipVersion);
    insertIfSet(chip, "chipCode", setup.chipCode);
    insertIfSet(chip, "chipVariant", setup.chipVariant);
    insertIfSet(chip, "firmwareVersion", setup.firmwareVersion);
    insertIfSet(chip, "patchVersion", setup.patchVersion);
    insertIfSet(chip, "eepromSizeCode", setup.eepromSizeCode);
    insertIfSet(chip, "reportedEepromSizeCode", setup.reportedEepromSizeCode);
    insertIfSet(chip, "eepromMagic", setup.eepromMagic);
    insertIfSet(chip, "eepromHeaderSizeCode", setup.eepromHeaderSizeCode);
    insertIfSet(chip, "awayMs", setup.awayMs);
    // The I2C memory has the same form as the chip's own memories, so memory() writes it too. Its
    // address belongs to the device on the bus, outside the "memory" object, where block addresses
    // are kept.
    if (setup.i2c)
        chip.insert("i2c", QJsonObject{{"address", setup.i2c->address},
                                       {"memory", memory(setup.i2c->memory)}});
    return chip;
}

QJsonObject ScenarioWriter::write(const sim::MachineSettings& settings,
                                  const std::vector<DeviceEntry>& devices) {
    // Devices, services and endpoints keep the order in which they were added, and a list without
    // entries is written as an empty array.
    QJsonArray deviceEntries;
    for (const DeviceEntry& entry : devices)
        deviceEntries.append(device(entry));
    QJsonArray services;
    for (const sim::ServiceSetup& entry : settings.services.services)
        services.append(service(entry));
    QJsonArray endpoints;
    for (const sim::EndpointSetup& entry : settings.endpoints)
        endpoints.append(endpoint(entry));
    QJsonObject scenario{{"clockSpeed", settings.clockSpeed},
                         {"tickCountAtStart", qint64(settings.tickCountAtStart)},
                         {"system", system(settings)},
                         {"devices", deviceEntries},
                         {"services", services},
                         {"endpoints", endpoints}};
    // Without a state file the key is left out, so that the reader does not get an empty path.
    if (!settings.stateFile.empty())
        scenario.insert("stateFile", QString::fromStdString(settings.stateFile));
    return scenario;
}

} // namespace testsupport
