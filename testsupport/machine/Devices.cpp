/*
 * Builds descriptions of simulated USB devices and, for two of them, installs a whole machine.
 * Most builders start from plainDevice and then replace what differs: the interfaces, the indexed
 * strings and the chip's config. A description stays a plain value that a test can still change
 * until it is handed to a MachineBuilder, whose install() yields the running machine.
 */
#include "testsupport/machine/Devices.h"

#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/machine/ScenarioWriter.h"

#include <map>
#include <stdexcept>

#include <QJsonArray>
#include <QString>

namespace testsupport {

sim::HidCollectionDescription hidCollection(std::uint16_t featureReportLength) {
    return {.capabilities = {.inputReportLength = 65,
                             .outputReportLength = 65,
                             .featureReportLength = featureReportLength}};
}

// No feature reports means the chip's frames travel in input and output reports alone.
sim::HidCollectionDescription conexantCollection(std::uint16_t inputReportLength,
                                                 std::uint16_t outputReportLength) {
    return {.capabilities = {.usagePage = 0x0C,
                             .usage = 1,
                             .inputReportLength = inputReportLength,
                             .outputReportLength = outputReportLength,
                             .featureReportLength = 0}};
}

ConexantPresentation conexantPresentation(const std::string& kind, bool likeCx20562) {
    // Decided before the lookup, so the kind is not checked in this case.
    if (likeCx20562)
        return {3, 6, "CAT_V033"};
    // Several families share report lengths, such as 33 and 37 for cx2070x, cx2077x and cx2085x,
    // so the signature is needed to tell these apart.
    static const std::map<std::string, ConexantPresentation> families{
        {"cx20562", {3, 6, "CAT_V033"}},        {"cx2070x", {33, 37, "CHAN_2070x"}},
        {"cx2077x", {33, 37, "CATP_2077x"}},    {"cx2076x", {3, 6, "TIKI_2076x"}},
        {"cx2085x", {33, 37, "SHERMAN_2085x"}}, {"cx2089x", {35, 39, "ANDRUS_2089x"}}};
    const auto found = families.find(kind);
    // A mistyped kind throws here instead of giving a device with zero report lengths and an empty
    // signature.
    if (found == families.end())
        throw std::invalid_argument("no Conexant chip family " + kind);
    return found->second;
}

DeviceEntry conexantDevice(std::string name, const ConexantChipSetup& chip, std::uint16_t vendorId,
                           std::uint16_t productId) {
    // Kind and both IDs must match. A cx2070x at 0x0572:0x1410 gets lengths 3 and 6 with
    // "CAT_V033", while its chip config below is still made from the cx2070x setup.
    const bool likeCx20562 = chip.kind == "cx2070x" && vendorId == likeCx20562VendorId &&
                             productId == likeCx20562ProductId;
    const ConexantPresentation presentation = conexantPresentation(chip.kind, likeCx20562);
    DeviceEntry device = plainDevice(std::move(name), vendorId, productId);
    // The signature is widened character by character, which is right for its plain ASCII text.
    device.setup.description.indexedStrings = {
        {41, std::wstring(presentation.signature,
                          presentation.signature +
                              std::char_traits<char>::length(presentation.signature))}};
    // Replaces the 65-byte collection that plainDevice put in; the interface number keeps its
    // default.
    device.setup.description.interfaces = {
        {.collections = {
             conexantCollection(presentation.inputReportLength, presentation.outputReportLength)}}};
    device.chip = ScenarioWriter::conexantChip(chip);
    return device;
}

// The chip config is left empty, which stands for an echo-register chip; callers that need another
// fill it in afterwards.
DeviceEntry plainDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId) {
    DeviceEntry device;
    device.setup.name = std::move(name);
    device.setup.description.vendorId = vendorId;
    device.setup.description.productId = productId;
    device.setup.description.interfaces = {{.collections = {hidCollection()}}};
    return device;
}

DeviceEntry echoHeadset() {
    DeviceEntry device = plainDevice("headset", orvaneVendorId, headsetProductId);
    sim::UsbDescription& description = device.setup.description;
    description.version = 0x0102;
    description.manufacturer = L"Orvane";
    description.product = L"Headset One";
    description.serialNumber = L"A1";
    description.indexedStrings = {{41, L"CHAN_TEST"}};
    // Input 33 and output 37 match a cx2070x, but "CHAN_TEST" is not one of the family signatures
    // in the table above.
    description.interfaces = {{.number = 3,
                               .collections = {{.capabilities = {.usagePage = 0x0C,
                                                                 .usage = 1,
                                                                 .inputReportLength = 33,
                                                                 .outputReportLength = 37,
                                                                 .featureReportLength = 9}}}}};
    device.chip = {{"kind", "echo-register"}};
    return device;
}

std::shared_ptr<sim::Machine> installEchoHeadset(const DeviceChange& change, double clockSpeed) {
    MachineBuilder machine(clockSpeed);
    DeviceEntry& headset = machine.add(echoHeadset());
    // The change must come before install(), since it edits the entry that the builder holds. An
    // empty function is skipped because calling one throws.
    if (change)
        change(headset.setup);
    return machine.install();
}

std::shared_ptr<sim::Machine> installAvneraHeadset(const QJsonObject& chipFields,
                                                   double clockSpeed) {
    MachineBuilder machine(clockSpeed);
    machine.add(avneraDevice("headset", orvaneVendorId, headsetProductId, chipFields));
    return machine.install();
}

// Takes the device by value, so the caller's entry stays as it was. Devices with different names
// get different serial numbers: "left" becomes "left-serial".
DeviceEntry withOwnSerial(DeviceEntry device) {
    const std::string& name = device.setup.name;
    device.setup.description.serialNumber = std::wstring(name.begin(), name.end()) + L"-serial";
    return device;
}

DeviceEntry serialDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId) {
    return withOwnSerial(plainDevice(std::move(name), vendorId, productId));
}

void addChipFields(DeviceEntry& device, const QJsonObject& fields) {
    // insert() overwrites an existing key, so a later call wins over an earlier one, and that
    // includes "kind".
    for (auto field = fields.begin(); field != fields.end(); ++field)
        device.chip.insert(field.key(), field.value());
}

DeviceEntry avneraDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId,
                         const QJsonObject& chipFields) {
    DeviceEntry device = plainDevice(std::move(name), vendorId, productId);
    // The feature length is 263 here, while input and output keep the 65 bytes that hidCollection
    // sets.
    device.setup.description.interfaces = {{.number = 3, .collections = {hidCollection(263)}}};
    device.chip = chipFields;
    // Set after the caller's fields are copied, so a "kind" among them cannot change the chip's
    // family.
    device.chip.insert("kind", "avnera");
    return device;
}

DeviceEntry cx20805Device(std::string name, const QJsonObject& chipFields) {
    DeviceEntry device = plainDevice(std::move(name), orvaneVendorId, headsetProductId);
    // Makes writes end within the call, so a test need not wait for them to complete.
    device.setup.writesCompleteAtOnce = true;
    device.setup.description.indexedStrings = {{41, L"CAPE"}};
    device.setup.description.interfaces = {{.collections = {conexantCollection(62, 62)}}};
    device.chip = chipFields;
    // Comes last for the same reason as in avneraDevice: the kind is fixed whatever the fields
    // hold.
    device.chip.insert("kind", "cx20805");
    return device;
}

QJsonObject flashContents(std::size_t size, const FlashBlocks& blocks) {
    QJsonArray described;
    // The map yields blocks in ascending address order, one for each start address; whether they
    // overlap or fit the size is not checked here.
    for (const auto& [address, bytes] : blocks) {
        const QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
        // The bytes AB 01 at 0x10 become {"address": 16, "hex": "ab01"}. The cast to qint64 picks
        // one QJsonValue constructor, as an unsigned value would be ambiguous between several.
        described.append(QJsonObject{{"address", static_cast<qint64>(address)},
                                     {"hex", QString::fromLatin1(raw.toHex())}});
    }
    // With no blocks the array is empty and the size alone describes the flash.
    return {{"size", static_cast<qint64>(size)}, {"blocks", described}};
}

} // namespace testsupport
