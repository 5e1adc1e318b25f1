/*
 * Plays the part of an I2C master that moves one byte at a time between commands and a companion
 * chip. A byte takes a fixed sequence on one channel: configure fixes direction, bus address and
 * register width, setUp stores a register and, for a write, its byte, and transfer carries that
 * out on the companion. A read needs a fetch afterwards to hand the byte out. The steps share
 * their progress through the optionals in channels_, where an empty one means that an earlier step
 * is still due.
 */
#include "sim/chips/cx20805/Cx20805I2c.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/cx20805/Cx20805Command.h"

namespace sim {
namespace {

constexpr std::uint16_t configureCommand = 0x008;
constexpr std::uint16_t setUpCommand = 0x009;
constexpr std::uint16_t transferCommand = 0x00A;
constexpr std::uint16_t fetchCommand = 0x109;

// The mode words that make a channel read or write single bytes.
constexpr std::array<std::uint32_t, 3> readMode{0, 2, 1};
constexpr std::array<std::uint32_t, 3> writeMode{0, 3, 0};

Cx20805Reply refuse(ChipPort& port, const Cx20805Command& command, const std::string& why) {
    port.violation(command.name() + " " + why);
    return Cx20805Reply::error(Cx20805Reply::refused);
}

// The register bytes go on the bus most significant first; a 16-bit register is therefore sent
// byte-swapped in the low half of the word.
std::uint32_t registerOf(std::uint32_t word, std::uint32_t registerBytes) {
    // A word of 0x3412 names register 0x1234 at a width of 2. Other widths only lose the bits
    // above the register, so 0x5A12 at a width of 1 gives 0x12.
    if (registerBytes == 2)
        return ((word & 0xFF) << 8) | ((word >> 8) & 0xFF);
    return word & ((1u << (8 * registerBytes)) - 1);
}

} // namespace

Cx20805I2c::Cx20805I2c(const Cx20805Settings& settings)
    : presence_(settings.i2cMaster) {
    if (!settings.companion.isEmpty())
        companion_ = Cx2070xCompanion::fromJson(settings.companion);
}

bool Cx20805I2c::handles(std::uint16_t commandId) {
    return commandId == configureCommand || commandId == setUpCommand ||
           commandId == transferCommand || commandId == fetchCommand;
}

Cx20805Reply Cx20805I2c::command(ChipPort& port, const Cx20805Command& command) {
    // The start-up's probe: the configuration command without data words.
    const bool probe = command.id == configureCommand && command.data.empty();
    if (presence_ == Cx20805Settings::I2cMaster::Absent) {
        // The probe may be sent to a chip without the master, so only the other commands count as
        // violations.
        if (!probe)
            port.violation(command.name() + " to a chip without the I2C master");
        return Cx20805Reply::error(Cx20805Reply::unknownCommand);
    }
    // Refuses affects only this probe; the other commands are still carried out as for Present.
    if (probe)
        return presence_ == Cx20805Settings::I2cMaster::Present
                   ? Cx20805Reply{}
                   : Cx20805Reply::error(Cx20805Reply::refused);
    switch (command.id) {
    case configureCommand:
        return configure(port, command);
    case setUpCommand:
        return setUp(port, command);
    case transferCommand:
        return transfer(port, command);
    // The default is fetch, so an ID for which handles() is false must not be passed in.
    default:
        return fetch(port, command);
    }
}

QJsonObject Cx20805I2c::state() const {
    if (!companion_)
        return {};
    return {{QStringLiteral("companion"), companion_->state()}};
}

Cx20805Reply Cx20805I2c::configure(ChipPort& port, const Cx20805Command& command) {
    if (command.data.size() != 8)
        return refuse(port, command, "without its 8 data words");
    const std::uint32_t channel = command.word(0);
    const std::array<std::uint32_t, 3> mode{command.word(1), command.word(2), command.word(3)};
    const std::uint32_t busAddress = command.word(4);
    const std::uint32_t registerBytes = command.word(6);
    // The width limit of 3 keeps setUp's shift by 8 * registerBytes at 24 or less, within a 32-bit
    // word, and the channel limit guards the index into channels_.
    if (channel > 1 || busAddress == 0 || busAddress > 0x7F || command.word(5) > 1 ||
        registerBytes < 1 || registerBytes > 3 || command.word(7) == 0)
        return refuse(port, command, "with a channel, address, flag, width or speed out of range");
    if (mode != readMode && mode != writeMode)
        return refuse(port, command, "with mode words of neither a read nor a write");
    // A fresh Channel replaces the old one, which also drops a pending set-up and a byte not yet
    // fetched.
    channels_[channel] =
        Channel{mode == readMode ? Direction::Read : Direction::Write, busAddress, registerBytes};
    return {};
}

Cx20805Reply Cx20805I2c::setUp(ChipPort& port, const Cx20805Command& command) {
    Channel* channel = configuredChannel(port, command);
    if (!channel)
        return Cx20805Reply::error(Cx20805Reply::refused);
    if (command.data.size() != 4 || command.word(1) != 0 || command.word(2) != 1)
        return refuse(port, command, "with data words that are not channel, 0, 1, register");
    const std::uint32_t word = command.word(3);
    channel->registerAddress = registerOf(word, channel->registerBytes);
    // The data byte sits directly above the register bytes: at a width of 2, 0x5A3412 carries 0x5A
    // for register 0x1234.
    channel->data = static_cast<std::uint8_t>(word >> (8 * channel->registerBytes));
    if (channel->direction == Direction::Read && channel->data != 0)
        return refuse(port, command, "carrying a data byte on the read channel");
    return {};
}

Cx20805Reply Cx20805I2c::transfer(ChipPort& port, const Cx20805Command& command) {
    Channel* channel = configuredChannel(port, command);
    if (!channel)
        return Cx20805Reply::error(Cx20805Reply::refused);
    if (command.data.size() != 1)
        return refuse(port, command, "with other data words than the channel");
    if (!channel->registerAddress)
        return refuse(port, command, "without a transfer set up");
    const std::uint32_t address = *channel->registerAddress;
    // The set-up is used up before the outcome is known, so even an unacknowledged transfer needs
    // a new setUp before the next try.
    channel->registerAddress.reset();
    if (!companion_ || companion_->address() != channel->busAddress)
        return Cx20805Reply::error(noAcknowledge);
    if (channel->direction == Direction::Write) {
        if (!companion_->write(address, channel->data))
            return refuse(port, command, "writing a register the companion has not");
        return {};
    }
    // An earlier byte that was not fetched is overwritten here, and a failed read leaves none.
    channel->fetched = companion_->read(address);
    if (!channel->fetched)
        return refuse(port, command, "reading a register the companion has not");
    return {};
}

Cx20805Reply Cx20805I2c::fetch(ChipPort& port, const Cx20805Command& command) {
    Channel* channel = configuredChannel(port, command);
    if (!channel)
        return Cx20805Reply::error(Cx20805Reply::refused);
    if (command.data.size() != 3 || command.word(1) != 0 || command.word(2) != 1)
        return refuse(port, command, "with data words that are not channel, 0, 1");
    if (channel->direction != Direction::Read || !channel->fetched)
        return refuse(port, command, "before a read was carried out");
    const std::uint8_t value = *channel->fetched;
    // Handing the byte out empties the slot, so a second fetch without another transfer is
    // refused.
    channel->fetched.reset();
    return Cx20805Reply::words({value});
}

Cx20805I2c::Channel* Cx20805I2c::configuredChannel(ChipPort& port, const Cx20805Command& command) {
    // A command without data words reads as channel 0 here, so the callers still have to check the
    // number of words themselves.
    const std::uint32_t index = command.word(0);
    if (index > 1 || !channels_[index]) {
        port.violation(command.name() + " on channel " + std::to_string(index) +
                       ", which is not configured");
        return nullptr;
    }
    return &*channels_[index];
}

} // namespace sim
