/*
 * Turns the command line into the settings a flashing run starts with. Host and client are each
 * described by a path, a vendor ID and a product ID, and a device takes part only when all three
 * options are set. At least one such device and a firmware file are required. ID texts share one
 * hexadecimal check, and a value that fails its check makes the whole result empty, so no run
 * starts with part of what was asked.
 */
#include "app/StartupOptions.h"

#include "app/FirmwareFamilies.h"
#include "firmware/RegularFile.h"

#include <QCommandLineParser>

namespace app {

namespace {

// Both roles share the vendor ID while being flashed; the product ID tells host from client.
constexpr std::uint16_t flashingVendorId = 0x170D;
constexpr std::uint16_t hostFlashingProductId = 0x0100;
constexpr std::uint16_t clientFlashingProductId = 0x0101;

struct TripleOptions {
    QString path;
    QString vid;
    QString pid;
};

const TripleOptions hostOptions{"host-path", "host-vid", "host-pid"};
const TripleOptions clientOptions{"client-path", "client-vid", "client-pid"};

QList<QCommandLineOption> optionTable() {
    return {
        {"host-path", "Host device path", "device_path"},
        {"host-vid", "Host device vid", "host_vendor_id"},
        {"host-pid", "Host device pid", "host_product_id"},
        {"client-path", "Client device path", "device_path"},
        {"client-vid", "Client device vid", "client_vendor_id"},
        {"client-pid", "Client device pid", "client_product_id"},
        {"firmware", "Firmware file path (*.zip)", "filepath"},
        {"orvaneVendorId", "Device vendor id", "orvane_vendor_id", defaultVendorIdText},
        {"chipManufacturer", "Device chip manufacturer", "[chipManufacturer]"},
        {"ruvoserver-id", "Name of RUVO server", "ruvoserver-id"},
        {"updserver-id", "Name of sonoflash server", "updserver-id"},
    };
}

// Looks only at whether the options were given; buildTarget checks their values.
bool isTripleComplete(const QCommandLineParser& parser, const TripleOptions& triple) {
    return parser.isSet(triple.path) && parser.isSet(triple.pid) && parser.isSet(triple.vid);
}

// A USB vendor or product ID: a hexadecimal number from 1 to FFFF, "0x" prefix allowed. A
// larger number names no device; cut to 16 bits it would name another one.
std::optional<std::uint16_t> usbId(const QString& text) {
    bool ok = false;
    // Base 16 takes the prefix or leaves it out: "0x3F2A" and "3F2A" both give 16170. Empty text
    // clears ok, and "10000" gives 65536, which the range check refuses.
    const int value = text.toInt(&ok, 16);
    if (!ok || value <= 0 || value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<updater::TargetDevice> buildTarget(const QCommandLineParser& parser,
                                                 const TripleOptions& triple,
                                                 std::uint16_t flashingPid,
                                                 updater::DeviceRole role) {
    updater::TargetDevice target;
    target.devicePath = parser.value(triple.path).toStdWString();
    const auto pid = usbId(parser.value(triple.pid));
    const auto vid = usbId(parser.value(triple.vid));
    // An option can be set and still be empty or malformed, so a complete triple may yield no
    // target.
    if (target.devicePath.empty() || !pid || !vid)
        return std::nullopt;
    target.vid = *vid;
    target.pid = *pid;
    target.flashingVid = flashingVendorId;
    target.flashingPid = flashingPid;
    target.role = role;
    return target;
}

} // namespace

std::optional<StartupOptions> parseStartupOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    // Makes "-firmware" mean the same as "--firmware"; by default Qt would read it as a cluster of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addOptions(optionTable());
    parser.process(arguments);

    const bool hasHost = isTripleComplete(parser, hostOptions);
    const bool hasClient = isTripleComplete(parser, clientOptions);
    // An incomplete triple counts as absent: a host path without its IDs, next to a complete
    // client triple, gives a run for the client alone.
    if ((!hasHost && !hasClient) || !parser.isSet("firmware"))
        return std::nullopt;

    StartupOptions options;
    // Only the address is kept, so the family must outlive the options.
    options.family = &firmwareFamily(parser.value("chipManufacturer"));
    // Without the option, value() returns the table's default, so only a malformed text given by
    // the caller fails here.
    const auto vendorId = usbId(parser.value("orvaneVendorId"));
    if (!vendorId)
        return std::nullopt;
    options.vendorId = *vendorId;

    // The host goes into the list before the client when both are present.
    if (hasHost) {
        auto host =
            buildTarget(parser, hostOptions, hostFlashingProductId, updater::DeviceRole::Host);
        if (!host)
            return std::nullopt;
        options.targets.push_back(*host);
    }
    if (hasClient) {
        auto client = buildTarget(parser, clientOptions, clientFlashingProductId,
                                  updater::DeviceRole::Client);
        if (!client)
            return std::nullopt;
        options.targets.push_back(*client);
    }

    options.firmwarePath = parser.value("firmware");
    // Checked during parsing, so an unreadable file ends start-up before a controller exists.
    if (!firmware::isReadableRegularFile(options.firmwarePath))
        return std::nullopt;
    options.commandServerName = parser.value("ruvoserver-id");
    options.messageServerName = parser.value("updserver-id");
    return options;
}

} // namespace app
