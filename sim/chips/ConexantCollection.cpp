/*
 * Finds the collection a chip talks through by comparing usage and report lengths of each
 * collection the device describes. One walk over the interfaces serves both outcomes: it returns
 * the running index at the first match, and gathers the text of each collection it passes for the
 * refusal when nothing matches.
 */
#include "sim/chips/ConexantCollection.h"

#include "sim/chips/HexNumber.h"
#include "sim/scenario/JsonFields.h"

#include <QStringList>

namespace sim {
namespace {

constexpr std::uint16_t consumerPage = 0x0C;
constexpr std::uint16_t consumerControl = 1;

QString shown(const HidCapabilities& capabilities) {
    return QStringLiteral("usage page %1, usage %2, input %3, output %4, feature %5")
        .arg(QString::fromStdString(hexNumber(capabilities.usagePage, 2)))
        .arg(capabilities.usage)
        .arg(capabilities.inputReportLength)
        .arg(capabilities.outputReportLength)
        .arg(capabilities.featureReportLength);
}

} // namespace

std::size_t conexantCollection(const UsbDescription& described, const std::string& kind,
                               std::uint16_t inputReportLength, std::uint16_t outputReportLength) {
    const HidCapabilities wanted{.usagePage = consumerPage,
                                 .usage = consumerControl,
                                 .inputReportLength = inputReportLength,
                                 .outputReportLength = outputReportLength,
                                 .featureReportLength = 0};
    QStringList present;
    // Runs on across interfaces instead of restarting, as ChipPort::sendInputReport counts: with
    // two collections on the first interface, the second interface starts at 2.
    std::size_t index = 0;
    for (const auto& usbInterface : described.interfaces) {
        for (const auto& collection : usbInterface.collections) {
            const HidCapabilities& c = collection.capabilities;
            if (c.usagePage == wanted.usagePage && c.usage == wanted.usage &&
                c.inputReportLength == inputReportLength &&
                c.outputReportLength == outputReportLength && c.featureReportLength == 0)
                return index;
            present.append(QLatin1Char('(') + shown(c) + QLatin1Char(')'));
            ++index;
        }
    }
    // Has to throw, since no index is left to return. An empty list of interfaces comes straight
    // here with an empty text.
    json::refuse(QStringLiteral("interfaces"), present.join(QStringLiteral(", ")),
                 QStringLiteral("missing the collection a %1 chip needs (%2)")
                     .arg(QString::fromStdString(kind), shown(wanted)));
}

} // namespace sim
