/*
 * Connects a simulated "cx20805" chip for a test, then offers helpers that drive the chip and read
 * back what happened. A test calls connect() first: it fills chip_, a typed view of the object
 * that the base's device keeps alive, and the other chip calls go through it. The recorded log and
 * error lines start empty after connecting, so the counting helpers see what the test itself
 * caused.
 */
#pragma once

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/cx20805/CxAudioHidDev20805.h"
#include "testsupport/conexant/ConnectedChip.h"
#include "testsupport/machine/FinalState.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// A command fault of the chip for `command`, with the fields given.
inline QJsonArray fault(std::uint16_t command, const QJsonObject& fields) {
    // Copied because the command is added to it; a "command" already among the fields is replaced.
    QJsonObject entry = fields;
    entry.insert("command", command);
    return {entry};
}

// Neighbouring bytes differ by 13 modulo 256, so the pattern repeats after 256 bytes: seed 250
// gives 250, 7, 20.
inline Bytes pattern(std::size_t size, BYTE seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = BYTE(seed + i * 13);
    return bytes;
}

// A CX20805 connected as the program connects it, its start-up run.
class Cx20805 : public ConnectedChip {
protected:
    void connect(const QJsonObject& chipFields = {}) {
        QJsonObject chip = chipFields;
        chip.insert("kind", "cx20805");
        ConnectedChip::connect(
            {.inputReportLength = 62, .outputReportLength = 62, .signature = "CAPE", .chip = chip},
            [](sim::DeviceSetup& setup) { setup.writesCompleteAtOnce = true; });
        // If the base's connect failed, device is still empty, the cast yields null and the next
        // assertion stops here too.
        chip_ = dynamic_cast<cxaudio::CxAudioHidDev20805*>(device.get());
        ASSERT_NE(chip_, nullptr);
        logSink.lines.clear();
        errorSink.lines.clear();
    }

    // A program resets the streamer before it changes the flash; the chip refuses it otherwise.
    void resetStreamer() {
        ASSERT_EQ(chip_->EepromPrepareForPatch(), cxaudio::StatusOk);
        // Error lines stay, so a test can still count them.
        logSink.lines.clear();
    }

    std::size_t logLines(const std::string& text) const {
        return std::ranges::count_if(logSink.lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    testsupport::FinalState finalState() const {
        return testsupport::FinalState(machine->finalState());
    }
    QStringList violations() const { return finalState().violations("headset"); }

    std::int32_t version(std::int32_t* chipError) {
        const cxaudio::CxCommand request = cxaudio::CxCommand::Make(0x103, {0, 0, 0, 0});
        // Cleared so that a failed command can't leave an earlier answer to be read.
        reply_ = cxaudio::CxCommand{};
        return chip_->SendCommand(&request, &reply_, chipError);
    }

    cxaudio::CxAudioHidDev20805* chip_ = nullptr;
    cxaudio::CxCommand reply_;
};
