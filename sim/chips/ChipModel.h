#pragma once

#include "sim/usb/UsbDescription.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

class ChipPort;

// The behaviour of the chip behind a simulated USB device: what it does with the reports it
// is sent. Every buffer holds the report ID first and is exactly as long as the collection's
// report of that type. All calls come from the machine's worker thread.
class ChipModel {
public:
    virtual ~ChipModel() = default;

    // What the device presents when it is first plugged in, given what its setup describes. A
    // chip that starts in another mode presents something else (and keeps `described` for
    // later). May throw ScenarioError when the chip cannot work behind `described`.
    virtual UsbDescription attach(UsbDescription described) { return described; }

    virtual void outputReport(ChipPort& port, std::size_t collection,
                              std::span<const std::uint8_t> report) = 0;
    // False: the chip stalls the request, which fails as a device error.
    virtual bool setFeature(ChipPort& port, std::size_t collection,
                            std::span<const std::uint8_t> report) = 0;
    // `report[0]` holds the requested report ID; the chip fills the rest.
    virtual bool getFeature(ChipPort& port, std::size_t collection,
                            std::span<std::uint8_t> report) = 0;
    // An input report requested over the control pipe.
    virtual bool getInputReport(ChipPort& port, std::size_t collection,
                                std::span<std::uint8_t> report) = 0;
    // What the chip holds now, for the machine's final state.
    virtual QJsonObject state() const = 0;
};

} // namespace sim
