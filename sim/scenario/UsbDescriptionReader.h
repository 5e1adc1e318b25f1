#pragma once

#include "sim/usb/UsbDescription.h"

#include <QJsonObject>

namespace sim {

// Reads what a USB device presents from its scenario entry (see sim/README.md). Chip models
// use it too for the descriptions they re-enumerate with. Throws ScenarioError.
class UsbDescriptionReader {
public:
    static UsbDescription read(const QJsonObject& device);

private:
    static UsbInterfaceDescription readInterface(const QJsonObject& entry);
    static HidCollectionDescription readCollection(const QJsonObject& entry);
    static HidCapabilities readCapabilities(const QJsonObject& entry);
    static LinkCollection readLinkCollection(const QJsonObject& entry, std::size_t count);
};

} // namespace sim
