#pragma once

#include "cxaudio/chip/ChipFamilyTable.h"
#include "cxaudio/discovery/Connect.h"
#include "testsupport/conexant/ConexantMachine.h"
#include "testsupport/conexant/ConfigurableChip.h"
#include "testsupport/cxaudio/DeviceReference.h"
#include "testsupport/cxaudio/RecordingSinks.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// A simulated machine with one device, connected as the program connects it, and the library's
// log lines.
class ConnectedChip : public RecordingSinks {
protected:
    // `change` changes the device's setup before the machine is built.
    void connect(const conexant_machine::HidDevice& chip,
                 const testsupport::DeviceChange& change = {}, double clockSpeed = 1000) {
        install(chip, change, clockSpeed);
        cxaudio::CxAudioHidDevice* connected = cxaudio::Connect(-1, 0, 0, nullptr);
        ASSERT_NE(connected, nullptr);
        // One of Connect's references stands for a current-device slot this test has not.
        connected->Release();
        device.reset(connected);
    }

    // The common device object of a CX2070x over the chip's interface, as the device search
    // opens it, without the family's start-up: for tests of the transport that the start-up's
    // own reports would disturb.
    void open(const conexant_machine::HidDevice& chip, const testsupport::DeviceChange& change = {},
              double clockSpeed = 1000) {
        install(chip, change, clockSpeed);
        const auto paths = testsupport::hidPaths(*machine);
        ASSERT_EQ(paths.size(), 1u);
        device.reset(new ConfigurableDevice(
            *cxaudio::ChipFamilyOfType(cxaudio::DeviceType2070x), 0,
            conexant_machine::openedInterface(paths[0], cxaudio::DeviceType2070x,
                                              chip.inputReportLength, chip.outputReportLength)));
    }

    // The error lines that contain `text`.
    std::size_t errorLines(const std::string& text) const {
        return std::count_if(
            errorSink.lines.begin(), errorSink.lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    std::shared_ptr<sim::Machine> machine;
    DeviceReference device;

private:
    void install(const conexant_machine::HidDevice& chip, const testsupport::DeviceChange& change,
                 double clockSpeed) {
        testsupport::MachineBuilder builder(clockSpeed);
        sim::DeviceSetup& setup = builder.add(conexant_machine::deviceEntry(chip)).setup;
        if (change)
            change(setup);
        machine = builder.install();
    }
};
