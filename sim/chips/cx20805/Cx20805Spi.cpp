/*
 * Simulates access to the chip's SPI flash through a tunnel buffer that has to be open for all but
 * the tunnel and erase commands. For a write, writeData collects bytes in written_ and writeSetUp
 * then programs them. A read runs the other way round: readSetUp copies flash into fetched_ and
 * readData hands it out piece by piece. Programming and erasing also need protected_ off and
 * streamerReset_ set. A command answered with an error has changed neither the buffers nor the
 * flash.
 */
#include "sim/chips/cx20805/Cx20805Spi.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/HexNumber.h"
#include "sim/chips/cx20805/Cx20805Command.h"
#include "sim/chips/cx20805/Cx20805Settings.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr std::uint16_t tunnelCommand = 0x00C;
constexpr std::uint16_t writeDataCommand = 0x00D;
constexpr std::uint16_t readDataCommand = 0x10D;
constexpr std::uint16_t writeSetUpCommand = 0x00E;
constexpr std::uint16_t readSetUpCommand = 0x10E;
constexpr std::uint16_t eraseCommand = 0x00F;
constexpr std::uint16_t protectCommand = 0x010;
constexpr std::uint16_t memoryIdCommand = 0x10B;
// A read request asks for as many bytes as a reply's data words hold.
constexpr std::uint32_t readRequestBytes = Cx20805Command::largestDataWords * 4;

// Rounds up to the 4-byte words in which commands and replies carry data: 10 becomes 12, and 12
// stays 12.
std::size_t wholeWords(std::size_t bytes) {
    return (bytes + 3) / 4 * 4;
}

// Whether the command has `count` data words, the first of them 0.
bool shaped(const Cx20805Command& command, std::size_t count) {
    return command.data.size() == count && command.word(0) == 0;
}

std::string dataWords(const Cx20805Command& command) {
    std::string text = "with data words";
    // Appended piece by piece: " " + text trips a false overlap warning of GCC 12's optimiser.
    for (const std::uint32_t word : command.data) {
        text += ' ';
        text += hexNumber(word, 1);
    }
    return command.data.empty() ? "without data words" : text;
}

} // namespace

Cx20805Spi::Cx20805Spi(const Cx20805Settings& settings)
    : largestTunnelBuffer_(settings.largestTunnelBuffer)
    , memoryId_(settings.memoryId)
    , flash_(settings.makeFlash())
    , protected_(settings.flashProtected) {}

bool Cx20805Spi::handles(std::uint16_t commandId) {
    constexpr std::array<std::uint16_t, 8> spiCommands{
        tunnelCommand,    writeDataCommand, readDataCommand, writeSetUpCommand,
        readSetUpCommand, eraseCommand,     protectCommand,  memoryIdCommand};
    return std::ranges::find(spiCommands, commandId) != spiCommands.end();
}

Cx20805Reply Cx20805Spi::command(ChipPort& port, const Cx20805Command& command) {
    if (command.id == tunnelCommand)
        return tunnel(port, command);
    if (command.id == eraseCommand)
        return erase(port, command);
    // tunnel and erase are handled above because they work on a closed tunnel too; a buffer size
    // of 0 is what closed means.
    if (tunnelBuffer_ == 0)
        return refuse(port, command, "while the tunnel is closed");
    switch (command.id) {
    case writeDataCommand:
        return writeData(port, command);
    case writeSetUpCommand:
        return writeSetUp(port, command);
    case readSetUpCommand:
        return readSetUp(port, command);
    case readDataCommand:
        return readData(port, command);
    case protectCommand:
        return protect(port, command);
    default:
        if (!shaped(command, 2) || command.word(1) != 0)
            return refuse(port, command, dataWords(command));
        return Cx20805Reply::words({memoryId_});
    }
}

QJsonObject Cx20805Spi::state() const {
    return {{QStringLiteral("flash"), flash_.toJson()},
            {QStringLiteral("protected"), protected_},
            {QStringLiteral("tunnelBuffer"), static_cast<qint64>(tunnelBuffer_)}};
}

Cx20805Reply Cx20805Spi::tunnel(ChipPort& port, const Cx20805Command& command) {
    // The start-up probe: a firmware with SPI memory refuses the command without its sizes.
    if (command.data.empty())
        return Cx20805Reply::error(Cx20805Reply::refused);
    const std::uint32_t size = command.word(2);
    // Words 2 and 3 must give the same size: 0, 1, 4096, 4096, 0 asks for a tunnel of 4096 bytes,
    // and 0, 1, 0, 0, 0 closes it.
    if (!shaped(command, 5) || command.word(1) != 1 || command.word(3) != size ||
        command.word(4) != 0)
        return refuse(port, command, dataWords(command));
    if (size > largestTunnelBuffer_)
        return Cx20805Reply::error(Cx20805Reply::bufferTooLarge);
    // A new tunnel, or a closed one, starts without collected bytes and without data left to read.
    tunnelBuffer_ = size;
    written_.clear();
    fetched_.clear();
    handedOut_ = 0;
    return {};
}

Cx20805Reply Cx20805Spi::writeData(ChipPort& port, const Cx20805Command& command) {
    if (command.data.empty() || command.word(0) != 0)
        return refuse(port, command, dataWords(command));
    // Word 0 is no data, so a full command of 13 words adds 48 bytes.
    const std::size_t bytes = (command.data.size() - 1) * 4;
    if (written_.size() + bytes > tunnelBuffer_)
        return refuse(port, command,
                      "beyond the tunnel buffer of " + std::to_string(tunnelBuffer_) + " bytes");
    for (std::size_t i = 1; i < command.data.size(); ++i) {
        // The lowest byte goes first, which restores the payload's order: 0x04030201 adds 1, 2, 3,
        // 4.
        for (int shift = 0; shift < 32; shift += 8)
            written_.push_back(static_cast<std::uint8_t>(command.data[i] >> shift));
    }
    return {};
}

Cx20805Reply Cx20805Spi::writeSetUp(ChipPort& port, const Cx20805Command& command) {
    if (const std::string error = transferError(command); !error.empty())
        return refuse(port, command, error);
    const std::uint32_t address = command.word(1);
    const std::uint32_t count = command.word(2);
    // The data arrives in whole words, so 10 bytes need exactly 12 collected. A mismatch, like the
    // refusals below, keeps written_, so the collected bytes still count for the next command.
    if (written_.size() != wholeWords(count))
        return refuse(port, command,
                      "of " + std::to_string(count) + " bytes after " +
                          std::to_string(written_.size()) + " bytes of data");
    if (protected_)
        return refuse(port, command, "while the flash is write-protected");
    if (!streamerReset_)
        return refuse(port, command, "before the streamer was reset");
    // first(count) leaves out the padding of the last word and stays in range, as the size check
    // above ensures at least count bytes.
    const auto notErased = flash_.program(address, std::span(written_).first(count));
    // Writing onto bytes not erased is recorded but not refused: the command still succeeds and
    // the collected data is used up.
    if (notErased)
        port.violation(command.name() + " of " + std::to_string(count) + " bytes at " +
                       hexNumber(address, 6) + " onto bytes not erased, from " +
                       hexNumber(*notErased, 6));
    written_.clear();
    return {};
}

Cx20805Reply Cx20805Spi::readSetUp(ChipPort& port, const Cx20805Command& command) {
    if (const std::string error = transferError(command); !error.empty())
        return refuse(port, command, error);
    const std::uint32_t address = command.word(1);
    const std::uint32_t count = command.word(2);
    // The buffer is padded with 0xFF to whole words, so that readData can take 4 bytes at a time:
    // a read of 10 bytes gives 12, the last two 0xFF.
    fetched_.assign(wholeWords(count), 0xFF);
    flash_.read(address, std::span(fetched_).first(count));
    handedOut_ = 0;
    return {};
}

Cx20805Reply Cx20805Spi::readData(ChipPort& port, const Cx20805Command& command) {
    // The request has one accepted form: 13 words, all 0 but word 1, which is 52.
    std::vector<std::uint32_t> request(Cx20805Command::largestDataWords, 0);
    request[1] = readRequestBytes;
    if (command.data != request)
        return refuse(port, command, dataWords(command));
    // The size of fetched_ is a multiple of 4, so nothing is lost in the division. After a set-up
    // of 60 bytes the first reply has 13 words and the second the remaining 2.
    const std::size_t left = (fetched_.size() - handedOut_) / 4;
    if (left == 0)
        return refuse(port, command, "with no data left to read");
    const std::size_t count = std::min(left, Cx20805Command::largestDataWords);
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < count; ++i, handedOut_ += 4) {
        const auto* bytes = fetched_.data() + handedOut_;
        words.push_back(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                        std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    }
    return Cx20805Reply::words(std::move(words));
}

Cx20805Reply Cx20805Spi::erase(ChipPort& port, const Cx20805Command& command) {
    const std::uint32_t address = command.word(1);
    if (!shaped(command, 2) || address % SpiFlash::blockSize != 0 ||
        !flash_.contains(address, SpiFlash::blockSize))
        return refuse(port, command, dataWords(command));
    if (protected_)
        return refuse(port, command, "while the flash is write-protected");
    if (!streamerReset_)
        return refuse(port, command, "before the streamer was reset");
    flash_.erase(address);
    return {};
}

Cx20805Reply Cx20805Spi::protect(ChipPort& port, const Cx20805Command& command) {
    // 1 turns protection on and 0 turns it off; other values are refused rather than read as true.
    if (!shaped(command, 2) || command.word(1) > 1)
        return refuse(port, command, dataWords(command));
    protected_ = command.word(1) == 1;
    return {};
}

// Gives the reason to refuse a transfer, or an empty text when there is none. Once it has passed,
// writeSetUp and readSetUp may take the count to be 1 to tunnelBuffer_ and the range to lie in the
// flash.
std::string Cx20805Spi::transferError(const Cx20805Command& command) const {
    if (!shaped(command, 3))
        return dataWords(command);
    const std::uint32_t address = command.word(1);
    const std::uint32_t count = command.word(2);
    if (count == 0 || count > tunnelBuffer_)
        return "of " + std::to_string(count) + " bytes through a tunnel buffer of " +
               std::to_string(tunnelBuffer_);
    if (!flash_.contains(address, count))
        return "of " + std::to_string(count) + " bytes at " + hexNumber(address, 6) +
               ", beyond the flash's " + std::to_string(flash_.size()) + " bytes";
    return {};
}

Cx20805Reply Cx20805Spi::refuse(ChipPort& port, const Cx20805Command& command,
                                const std::string& why) {
    port.violation(command.name() + " " + why);
    return Cx20805Reply::error(Cx20805Reply::refused);
}

} // namespace sim
