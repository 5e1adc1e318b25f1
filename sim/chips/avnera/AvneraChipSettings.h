#pragma once

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

namespace sim {

// The kinds of request an Avnera chip can be told to refuse.
enum class AvneraRequest { Exit, Reset, ReadRequest, Response, MemoryWrite, Commit, Erase, Packet };

// How one simulated Avnera chip is built and which faults it has (see sim/README.md).
struct AvneraChipSettings {
    // Register values; a pair outside the bootloader's table gives a chip without a RAM layout.
    std::uint8_t chipId = 12;
    std::uint8_t revision = 3;
    bool client = false;
    bool startInBootloader = false;
    // What the bootloader device presents beyond its defaults (scenario device fields).
    QJsonObject bootloaderFields;
    std::chrono::microseconds away{std::chrono::milliseconds(500)};
    // The least machine time the program must leave between requests: from a read request to
    // the response that fetches its value, from one data packet to the next, and from a commit or
    // an erase to whatever comes next. Without a commit wait of its own, the chip takes the
    // program's wait for the memory type (commitWaitFor).
    std::chrono::microseconds readWait{std::chrono::milliseconds(100)};
    std::chrono::microseconds packetWait{std::chrono::milliseconds(20)};
    std::optional<std::chrono::microseconds> commitWait;
    std::chrono::microseconds eraseWait{std::chrono::seconds(4)};
    bool noData = false;
    // False: the log holds the last bootloader session only, so that it stays bounded over any
    // number of updates.
    bool keepLog = true;
    std::set<AvneraRequest> refused;
    std::optional<std::uint64_t> unplugAfterPackets;

    std::chrono::microseconds commitWaitFor(std::uint8_t memoryType) const;

    // Throws ScenarioError for a field it cannot use.
    static AvneraChipSettings read(const QJsonObject& config);
};

} // namespace sim
