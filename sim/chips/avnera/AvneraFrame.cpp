/*
 * Turns a raw command report into an `AvneraFrame`, or into one whose `error` says why it cannot
 * be read. `parse` checks the outer frame and cuts the padding off, then either takes a single
 * code byte itself or hands a longer message to `parseMessage`. Each check guards the indexing
 * that comes after it, so their order matters.
 */
#include "sim/chips/avnera/AvneraFrame.h"

#include "sim/chips/HexNumber.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr std::size_t frameStart = 1;   // behind the report ID
constexpr std::size_t messageStart = 3; // behind the report ID, N and 0x00
constexpr std::size_t headerLength = 4;
constexpr std::size_t lengthByte = 4;
constexpr std::size_t opcodeByte = 5;
constexpr std::size_t argumentsStart = 6;
constexpr std::array<std::uint8_t, 3> headerTail{0x04, 0x00, 0x00};

// The other fields keep their defaults, so a failed frame looks like a short command until `error`
// is read.
AvneraFrame failed(std::string error) {
    AvneraFrame frame;
    frame.error = "malformed frame: " + std::move(error);
    return frame;
}

AvneraFrame parseMessage(std::span<const std::uint8_t> message) {
    // Six bytes are the least that hold header, length and opcode; with exactly six, the arguments
    // are an empty span.
    if (message.size() < argumentsStart)
        return failed("a message of " + std::to_string(message.size()) +
                      " bytes is neither a short command nor a bootloader message");
    const std::uint8_t kind = message[0];
    if ((kind != 0xFF && kind != 0xFD) ||
        !std::ranges::equal(message.subspan(1, headerLength - 1), headerTail))
        return failed("unknown message header " + hexNumber(message[0], 2) + " " +
                      hexNumber(message[1], 2) + " " + hexNumber(message[2], 2) + " " +
                      hexNumber(message[3], 2));
    // The length byte counts itself, the opcode and the arguments: a message with one argument has
    // 7 bytes and carries 7 - 4 = 3.
    if (message[lengthByte] != message.size() - lengthByte)
        return failed("message length byte " + std::to_string(message[lengthByte]) +
                      " where the frame holds " + std::to_string(message.size() - lengthByte));
    AvneraFrame frame;
    frame.kind = AvneraFrame::Kind::Message;
    frame.readHeader = kind == 0xFD;
    frame.opcode = message[opcodeByte];
    // A view into the report, not a copy; the report's bytes must outlive the frame.
    frame.arguments = message.subspan(argumentsStart);
    return frame;
}

} // namespace

AvneraFrame AvneraFrame::parse(std::span<const std::uint8_t> report) {
    if (report.size() < messageStart)
        return failed("a report of " + std::to_string(report.size()) + " bytes");
    const std::size_t following = report[frameStart];
    // N counts the 0x00 byte and the message, so 2 is the least that leaves a code byte. A 64-byte
    // report allows at most 64 - 3 + 1 = 62.
    if (following < 2 || following > report.size() - messageStart + 1)
        return failed("frame length byte " + std::to_string(following) + " in a report of " +
                      std::to_string(report.size()) + " bytes");
    if (report[frameStart + 1] != 0)
        return failed("second frame byte " + hexNumber(report[frameStart + 1], 2) +
                      " instead of 0x00");
    const auto message = report.subspan(messageStart, following - 1);
    if (message.size() > 1)
        return parseMessage(message);
    AvneraFrame frame;
    frame.code = message[0];
    return frame;
}

} // namespace sim
