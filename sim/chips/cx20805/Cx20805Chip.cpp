/*
 * Simulates the chip's command channel: a command arrives in an output report, is carried out at
 * once, and its reply is held until the host polls for it by input report. The order of work is
 * collection and report checks, parsing, scenario faults, then dispatch to the SPI flash, the I2C
 * bus or the chip's own dwords. Only one command is pending at a time. Breaches of the protocol
 * are reported to the port as violations, while the host sees an error reply or a failed request.
 */
#include "sim/chips/cx20805/Cx20805Chip.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/ConexantCollection.h"
#include "sim/chips/HexNumber.h"

#include <QJsonArray>

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint8_t commandReport = 1;
constexpr std::uint16_t reportLength = 62;
// The report ID and a reserved byte come before the command.
constexpr std::size_t commandOffset = 2;

constexpr std::uint16_t streamerResetCommand = 0x001;
constexpr std::uint16_t writeDwordCommand = 0x006;
constexpr std::uint16_t readDwordCommand = 0x106;
constexpr std::uint16_t firmwareVersionCommand = 0x103;
constexpr std::uint32_t dwordSpaces = 2;

QJsonArray dwordsState(const std::map<Cx20805Settings::DwordAddress, std::uint32_t>& dwords) {
    QJsonArray state;
    for (const auto& [place, value] : dwords)
        state.append(QJsonObject{
            {QStringLiteral("space"), static_cast<qint64>(place.first)},
            {QStringLiteral("address"), QString::fromStdString(hexNumber(place.second, 5))},
            {QStringLiteral("value"), QString::fromStdString(hexNumber(value, 8))}});
    return state;
}

// For a command whose form is wrong: the port records the violation and the host gets an ordinary
// error reply.
Cx20805Reply refuse(ChipPort& port, const Cx20805Command& command, const std::string& why) {
    port.violation(command.name() + " " + why);
    return Cx20805Reply::error(Cx20805Reply::refused);
}

} // namespace

// spi_ and i2c_ are built from settings_, so settings_ has to stay declared before them in the
// class.
Cx20805Chip::Cx20805Chip(const QJsonObject& config)
    : settings_(Cx20805Settings::read(config))
    , spi_(settings_)
    , i2c_(settings_) {}

// Fixes the collection that carries commands. Before this call collection_ is empty and equals no
// number, so reports on every collection are turned away.
UsbDescription Cx20805Chip::attach(UsbDescription described) {
    collection_ = conexantCollection(described, kind, reportLength, reportLength);
    return described;
}

void Cx20805Chip::outputReport(ChipPort& port, std::size_t collection,
                               std::span<const std::uint8_t> report) {
    if (!onCommandCollection(port, collection, "output report"))
        return;
    if (report.size() < reportLength || report[0] != commandReport) {
        port.violation("output report " + hexNumber(report.empty() ? 0 : report[0], 2) +
                       "; commands come in output report 0x01");
        return;
    }
    const Cx20805Command command = Cx20805Command::parse(report.subspan(commandOffset));
    std::optional<Cx20805Reply> reply;
    if (command.error.empty()) {
        reply = answer(port, command);
    } else {
        port.violation(command.error);
        // A command that cannot be parsed still gets a reply to fetch, but never reaches answer,
        // so it uses up no scenario fault.
        reply = Cx20805Reply::error(Cx20805Reply::refused);
    }
    // Replaces a previous command even if its reply was never fetched; that reply is gone.
    pending_ = Pending{command, std::move(reply), settings_.pollsBeforeReady};
    // Counts commands that failed to parse too, but not reports turned away above. The command
    // that reaches the limit has already been carried out when the chip leaves the bus.
    if (++commands_ == settings_.unplugAfterCommands)
        port.leaveBus();
}

bool Cx20805Chip::setFeature(ChipPort& port, std::size_t, std::span<const std::uint8_t>) {
    port.violation("feature report written; the chip takes commands in output reports");
    return false;
}

bool Cx20805Chip::getFeature(ChipPort& port, std::size_t, std::span<std::uint8_t>) {
    port.violation("feature report read; the chip answers in input reports");
    return false;
}

bool Cx20805Chip::getInputReport(ChipPort& port, std::size_t collection,
                                 std::span<std::uint8_t> report) {
    if (!onCommandCollection(port, collection, "input report requested"))
        return false;
    if (report.size() < reportLength || report[0] != commandReport) {
        port.violation("input report " + hexNumber(report.empty() ? 0 : report[0], 2) +
                       " requested; replies are input report 0x01");
        return false;
    }
    if (!pending_) {
        port.violation("input report requested before any command");
        return false;
    }
    // Readiness is settled before the countdown: with pollsBeforeReady 2, the first two polls come
    // back not ready and the third is ready. A command without a reply stays not ready however
    // often it is polled.
    const bool ready = pending_->reply && pending_->pollsLeft == 0;
    if (pending_->pollsLeft > 0)
        --pending_->pollsLeft;
    const auto payload = pending_->reply.value_or(Cx20805Reply{}).payload(pending_->command, ready);
    // Clears everything after the report ID, so bytes the payload does not cover read as 0.
    // pending_ is kept, so the same reply can be fetched again.
    std::fill(report.begin() + 1, report.end(), std::uint8_t{0});
    std::ranges::copy(payload, report.begin() + commandOffset);
    return true;
}

QJsonObject Cx20805Chip::state() const {
    QJsonObject state = spi_.state();
    const QJsonObject i2cState = i2c_.state();
    // Both parts share one flat object with the chip's own fields; on equal keys the later insert
    // replaces the earlier one.
    for (auto it = i2cState.begin(); it != i2cState.end(); ++it)
        state.insert(it.key(), it.value());
    QJsonArray version;
    for (const std::uint32_t number : settings_.firmwareVersion)
        version.append(static_cast<qint64>(number));
    state.insert(QStringLiteral("kind"), QLatin1String(kind));
    state.insert(QStringLiteral("firmwareVersion"), version);
    state.insert(QStringLiteral("commands"), static_cast<qint64>(commands_));
    state.insert(QStringLiteral("streamerResets"), static_cast<qint64>(streamerResets_));
    state.insert(QStringLiteral("dwords"), dwordsState(settings_.dwords));
    return state;
}

// Applies a scenario fault around carryOut. A fault without a reply returns before the command has
// any effect. With carriedOut set, the command does its work but its real reply is dropped, so the
// host sees an error although the chip has changed.
std::optional<Cx20805Reply> Cx20805Chip::answer(ChipPort& port, const Cx20805Command& command) {
    const auto fault = takeFault(command.id);
    if (!fault)
        return carryOut(port, command);
    if (fault->effect == Cx20805CommandFault::Effect::NoReply)
        return std::nullopt;
    if (fault->carriedOut)
        carryOut(port, command);
    return Cx20805Reply::error(fault->error);
}

Cx20805Reply Cx20805Chip::carryOut(ChipPort& port, const Cx20805Command& command) {
    // Has to come before the module check, which would reject the streamer's module. The same
    // command ID sent to the command module falls through to the dispatch below.
    if (command.id == streamerResetCommand && command.module == Cx20805Command::streamerModule) {
        if (!command.data.empty())
            return refuse(port, command, "with data words; the streamer reset has none");
        ++streamerResets_;
        spi_.streamerReset();
        return {};
    }
    if (command.module != Cx20805Command::commandModule) {
        port.violation(command.name() + " to module " + hexNumber(command.module, 8));
        return Cx20805Reply::error(Cx20805Reply::unknownCommand);
    }
    if (Cx20805I2c::handles(command.id))
        return i2c_.command(port, command);
    if (Cx20805Spi::handles(command.id)) {
        if (settings_.spiMemory)
            return spi_.command(port, command);
        // Without SPI memory only the start-up's probe is expected.
        if (!command.data.empty())
            port.violation(command.name() + " to a chip without SPI memory");
        return Cx20805Reply::error(Cx20805Reply::unknownCommand);
    }
    switch (command.id) {
    case firmwareVersionCommand:
        // The request itself must consist of exactly four zero words; fewer, more or other words
        // are refused.
        if (command.data != std::vector<std::uint32_t>(4, 0))
            return refuse(port, command, "with other data words than 4 zeros");
        return Cx20805Reply::words(
            {settings_.firmwareVersion.begin(), settings_.firmwareVersion.end()});
    case readDwordCommand:
        return readDword(port, command);
    case writeDwordCommand:
        return writeDword(port, command);
    default:
        port.violation(command.name() + ", which the chip does not know");
        return Cx20805Reply::error(Cx20805Reply::unknownCommand);
    }
}

Cx20805Reply Cx20805Chip::readDword(ChipPort& port, const Cx20805Command& command) const {
    if (command.data.size() != 4 || command.word(0) >= dwordSpaces || command.word(2) != 0 ||
        command.word(3) != 0)
        return refuse(port, command, "with data words that are not space, address, 0, 0");
    // Only dwords listed in the settings exist. Asking for another address is well formed, so it
    // gets an error reply without a violation.
    const auto dword = settings_.dwords.find({command.word(0), command.word(1)});
    if (dword == settings_.dwords.end())
        return Cx20805Reply::error(Cx20805Reply::refused);
    return Cx20805Reply::words({dword->second});
}

Cx20805Reply Cx20805Chip::writeDword(ChipPort& port, const Cx20805Command& command) {
    if (command.data.size() != 4 || command.word(0) >= dwordSpaces)
        return refuse(port, command, "with data words that are not space, address, value, mask");
    const auto dword = settings_.dwords.find({command.word(0), command.word(1)});
    if (dword == settings_.dwords.end())
        return Cx20805Reply::error(Cx20805Reply::refused);
    const std::uint32_t mask = command.word(3);
    // Only bits set in the mask change: 0x12345678 written with value 0x0000FF00 and mask
    // 0x0000FF00 becomes 0x1234FF78. A mask of 0 changes nothing. The result stays in settings_,
    // where later reads and state find it.
    dword->second = (dword->second & ~mask) | (command.word(2) & mask);
    return {};
}

// Counts down in settings_ itself and returns a copy. With skip 1 and count 2, the first matching
// command passes, the next two are hit and later ones pass. While a fault is skipping, the search
// stops there, so a later entry for the same command neither hits nor counts down; once its count
// is 0, that later entry gets its turn.
std::optional<Cx20805CommandFault> Cx20805Chip::takeFault(std::uint16_t commandId) {
    for (Cx20805CommandFault& fault : settings_.commandFaults) {
        if (fault.command != commandId || fault.count == 0)
            continue;
        if (fault.skip > 0) {
            --fault.skip;
            return std::nullopt;
        }
        --fault.count;
        return fault;
    }
    return std::nullopt;
}

// Reports the violation itself, so callers only have to stop; `what` opens the message.
bool Cx20805Chip::onCommandCollection(ChipPort& port, std::size_t collection,
                                      const char* what) const {
    if (collection == collection_)
        return true;
    port.violation(std::string(what) + " on collection " + std::to_string(collection) +
                   ", which carries no commands");
    return false;
}

} // namespace sim
