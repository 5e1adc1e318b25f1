#pragma once

#include "sim/machine/Machine.h"
#include "sim/usb/HidCollectionDescription.h"
#include "testsupport/machine/ConexantChipSetup.h"
#include "testsupport/machine/DeviceEntry.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The devices test machines are made of.
namespace testsupport {

constexpr std::uint16_t orvaneVendorId = 0x3F2A;
constexpr std::uint16_t headsetProductId = 0x0A4F;
constexpr std::uint16_t avneraBootloaderVendorId = 0x170D;
// A CX2070x on a device with these IDs presents itself like a CX20562.
constexpr std::uint16_t likeCx20562VendorId = 0x0572;
constexpr std::uint16_t likeCx20562ProductId = 0x1410;

// A collection as a scenario gives it when it names none of its report lengths: 65 bytes each.
sim::HidCollectionDescription hidCollection(std::uint16_t featureReportLength = 65);
// The consumer-control collection (usage page 0x0C, usage 1) that carries a Conexant chip's
// frames: the report lengths tell the chip family; no feature reports.
sim::HidCollectionDescription conexantCollection(std::uint16_t inputReportLength,
                                                 std::uint16_t outputReportLength);

// How the device of a Conexant chip of the family `kind` presents itself: the report lengths of
// the collection that carries its frames, and the start of its indexed string 41 that names the
// family.
struct ConexantPresentation {
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    const char* signature = "";
};
ConexantPresentation conexantPresentation(const std::string& kind, bool likeCx20562 = false);

// A device with the Conexant chip `chip`: interface 0 with the family's collection, its
// signature as indexed string 41. A cx2070x at likeCx20562VendorId:likeCx20562ProductId presents
// itself like a CX20562.
DeviceEntry conexantDevice(std::string name, const ConexantChipSetup& chip,
                           std::uint16_t vendorId = orvaneVendorId,
                           std::uint16_t productId = headsetProductId);

// A device of one interface (number 0) with one collection, and an echo-register chip.
DeviceEntry plainDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId);

// The headset of the platform's tests: 0x3F2A:0x0A4F, version 0x0102, its strings (indexed
// string 41 "CHAN_TEST"), interface 3 with one consumer-control collection (input 33, output
// 37, feature 9 bytes), an echo-register chip.
DeviceEntry echoHeadset();

using DeviceChange = std::function<void(sim::DeviceSetup&)>;
// A machine with the echo headset, changed by `change`, installed for the platform layer.
std::shared_ptr<sim::Machine> installEchoHeadset(const DeviceChange& change = {},
                                                 double clockSpeed = 1000);

// A machine with one Avnera device, "headset" (0x3F2A:0x0A4F), installed for the platform layer.
std::shared_ptr<sim::Machine> installAvneraHeadset(const QJsonObject& chipFields = {},
                                                   double clockSpeed = 1000);

// The device with a USB serial number of its own, "<name>-serial".
DeviceEntry withOwnSerial(DeviceEntry device);
// A plain device with a serial number of its own.
DeviceEntry serialDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId);

// Adds `fields` to the device's chip config, in place of those it has.
void addChipFields(DeviceEntry& device, const QJsonObject& fields);

// A device with an Avnera chip: interface 3 with 263-byte feature reports; the chip's config is
// {"kind": "avnera"} with `chipFields` added.
DeviceEntry avneraDevice(std::string name, std::uint16_t vendorId, std::uint16_t productId,
                         const QJsonObject& chipFields = {});

// A device that presents itself as a CX20805 does: interface 0 with the 62-byte consumer-control
// collection, "CAPE" in indexed string 41, writes that end within the call; its chip's config is
// {"kind": "cx20805"} with `chipFields` added.
DeviceEntry cx20805Device(std::string name = "headset", const QJsonObject& chipFields = {});

using FlashBlocks = std::map<std::uint32_t, std::vector<std::uint8_t>>;
// A cx20805 chip's "flash": `size` bytes, erased but for the bytes given at their addresses.
QJsonObject flashContents(std::size_t size, const FlashBlocks& blocks = {});

} // namespace testsupport
