/*
 * Builds a UsbDescription from JSON from the top down: read takes the device's own fields,
 * readInterface an interface, readCollection a collection with its capabilities and link nodes. A
 * list of interfaces or collections that is empty is replaced by one default element, so the
 * result has at least one interface and each interface at least one collection. Many fallbacks are
 * the values the description structs already hold, so changing a struct's default changes what a
 * short scenario means. A ScenarioError thrown at a lower level leaves read unchanged.
 */
#include "sim/scenario/UsbDescriptionReader.h"

#include "sim/scenario/JsonFields.h"
#include "sim/scenario/ScenarioError.h"

#include <QJsonArray>

namespace sim {
namespace {

constexpr std::uint64_t maxU16 = 0xFFFF;
constexpr std::uint64_t maxU32 = 0xFFFFFFFF;

// The limit of 0xFFFF goes into the read, so that the cast has no bits to cut off.
std::uint16_t u16(const QJsonObject& object, const char* key, std::uint16_t fallback) {
    return static_cast<std::uint16_t>(
        json::unsignedValue(object, QLatin1String(key), fallback, maxU16));
}

// A key that is present replaces the fallback with whatever json::text gives, even an empty
// optional. With value_or, as used for the enumerator, the default would come back in that case.
std::optional<std::wstring> textOr(const QJsonObject& object, const char* key,
                                   std::optional<std::wstring> fallback) {
    const QString name = QLatin1String(key);
    return object.contains(name) ? json::text(object, name) : fallback;
}

std::map<std::uint32_t, std::wstring> indexedStrings(const QJsonObject& strings) {
    std::map<std::uint32_t, std::wstring> result;
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        bool ok = false;
        // Base 0 lets the prefix choose the base: "16" and "0x10" both mean index 16, while "010"
        // means 8. ok turns false for a key that is no number or does not fit 32 bits.
        const std::uint32_t index = it.key().toUInt(&ok, 0);
        if (!ok || !it.value().isString())
            throw ScenarioError("indexed string \"" + it.key().toStdString() +
                                "\": needs a number as key and a text as value");
        // Two spellings of one index overwrite each other; the key iterated later stays.
        result[index] = it.value().toString().toStdWString();
    }
    return result;
}

} // namespace

UsbDescription UsbDescriptionReader::read(const QJsonObject& device) {
    UsbDescription d;
    d.vendorId = u16(device, "vendorId", 0);
    d.productId = u16(device, "productId", 0);
    d.version = u16(device, "version", d.version);
    d.manufacturer = json::text(device, QStringLiteral("manufacturer"));
    d.product = json::text(device, QStringLiteral("product"));
    d.serialNumber = json::text(device, QStringLiteral("serialNumber"));
    d.indexedStrings = indexedStrings(json::object(device, QStringLiteral("indexedStrings")));
    d.friendlyName = json::text(device, QStringLiteral("friendlyName"));
    d.description = json::text(device, QStringLiteral("description"));
    d.composite = json::boolean(device, QStringLiteral("composite"), d.composite);
    const QJsonArray interfaces = json::array(device, QStringLiteral("interfaces"));
    for (const auto& entry : interfaces)
        d.interfaces.push_back(readInterface(entry.toObject()));
    // A device without listed interfaces still gets one, read from an empty object: number 0 with
    // a single default collection.
    if (interfaces.isEmpty())
        d.interfaces.push_back(readInterface({}));
    // The mode is not read from the entry and stays at ChipMode::Normal; a caller that needs
    // another one has to set it on the result.
    return d;
}

UsbInterfaceDescription UsbDescriptionReader::readInterface(const QJsonObject& entry) {
    UsbInterfaceDescription result;
    // The number comes from the entry and not from its position, so 0 is the fallback for the
    // second interface as well as for the first.
    result.number = static_cast<int>(json::unsignedValue(entry, QStringLiteral("number"), 0, 0xFF));
    result.description = textOr(entry, "description", result.description);
    const QJsonArray collections = json::array(entry, QStringLiteral("collections"));
    for (const auto& collection : collections)
        result.collections.push_back(readCollection(collection.toObject()));
    // Keeps an interface from being without collections; the default one has usage page 0xFF00,
    // usage 1 and reports of 65 bytes.
    if (collections.isEmpty())
        result.collections.push_back(readCollection({}));
    return result;
}

HidCollectionDescription UsbDescriptionReader::readCollection(const QJsonObject& entry) {
    HidCollectionDescription result;
    result.capabilities = readCapabilities(entry);
    // An empty list stays empty here, unlike interfaces and collections, because it has a meaning
    // of its own: the top-level collection alone.
    const QJsonArray links = json::array(entry, QStringLiteral("linkCollections"));
    for (const auto& link : links)
        result.linkCollections.push_back(
            readLinkCollection(link.toObject(), static_cast<std::size_t>(links.size())));
    result.friendlyName = json::text(entry, QStringLiteral("friendlyName"));
    result.description = textOr(entry, "description", result.description);
    result.enumerator = json::text(entry, QStringLiteral("enumerator")).value_or(result.enumerator);
    result.problem = static_cast<std::uint32_t>(
        json::unsignedValue(entry, QStringLiteral("problem"), 0, maxU32));
    return result;
}

HidCapabilities UsbDescriptionReader::readCapabilities(const QJsonObject& entry) {
    HidCapabilities c;
    c.usagePage = u16(entry, "usagePage", c.usagePage);
    c.usage = u16(entry, "usage", c.usage);
    // The lengths fall back to 65, the report ID byte and 64 bytes of data, and not to the
    // struct's 0. A HidCapabilities made without this reader therefore starts with other lengths.
    c.inputReportLength = u16(entry, "inputReportLength", 65);
    c.outputReportLength = u16(entry, "outputReportLength", 65);
    c.featureReportLength = u16(entry, "featureReportLength", 65);
    c.inputButtonCaps = u16(entry, "inputButtonCaps", 0);
    c.inputValueCaps = u16(entry, "inputValueCaps", 0);
    c.inputDataIndices = u16(entry, "inputDataIndices", 0);
    c.outputButtonCaps = u16(entry, "outputButtonCaps", 0);
    c.outputValueCaps = u16(entry, "outputValueCaps", 0);
    c.outputDataIndices = u16(entry, "outputDataIndices", 0);
    c.featureButtonCaps = u16(entry, "featureButtonCaps", 0);
    c.featureValueCaps = u16(entry, "featureValueCaps", 0);
    c.featureDataIndices = u16(entry, "featureDataIndices", 0);
    return c;
}

// Reads one node; `count` is the size of the whole list, so a node may name a parent that comes
// later in it.
LinkCollection UsbDescriptionReader::readLinkCollection(const QJsonObject& entry,
                                                        std::size_t count) {
    LinkCollection link;
    link.usagePage = u16(entry, "usagePage", 0);
    link.usage = u16(entry, "usage", 0);
    link.parent = u16(entry, "parent", 0);
    // Parents are positions in the list: with 3 nodes 0 to 2 pass and 3 is refused. The fallback 0
    // hangs a node directly under the top-level collection.
    if (link.parent >= count)
        throw ScenarioError("link collection parent " + std::to_string(link.parent) +
                            " is not one of the " + std::to_string(count) + " nodes");
    link.collectionType = static_cast<std::uint8_t>(
        json::unsignedValue(entry, QStringLiteral("collectionType"), 1, 0xFF));
    link.isAlias = json::boolean(entry, QStringLiteral("isAlias"), false);
    return link;
}

} // namespace sim
