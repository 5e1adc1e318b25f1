/*
 * Simulates one bootloader session: it takes parsed messages, data packets and response reads, and
 * keeps their effect in a 64 KiB RAM image and a borrowed non-volatile memory. A request with a
 * known opcode first passes accepts, for refusal, busy time and pacing, before its content is
 * checked. An update reads both ID registers, writes the parameter block into RAM, sends packets
 * into the download buffer and commits, which copies RAM to the non-volatile memory. Commit and
 * erase take addresses and lengths from that block, not from the message.
 */
#include "sim/chips/avnera/AvneraBootloader.h"

#include "sim/chips/ChipPort.h"
#include "sim/chips/HexNumber.h"

#include <algorithm>
#include <array>
#include <functional>

namespace sim {
namespace {

constexpr std::size_t addressSpace = 0x10000;
constexpr std::uint16_t chipIdRegister = 0xF004;
constexpr std::uint16_t revisionRegister = 0xF002;
// First address past the download RAM.
constexpr std::size_t downloadRamEnd = 0xEEFF;

constexpr std::uint8_t opWrite = 0x00;
constexpr std::uint8_t opRead = 0x81;
constexpr std::uint8_t opCommit = 0x03;
constexpr std::uint8_t opErase = 0x0C;

// Report ID, unit offset (2), marker (4); then at most 256 data bytes.
constexpr std::size_t packetHeader = 7;
constexpr std::size_t packetData = 256;
constexpr std::array<std::uint8_t, 4> packetMarker{0x00, 0x00, 0x00, 0x01};

// Response layout behind the report ID.
constexpr std::uint8_t statusData = 0x00;
constexpr std::uint8_t statusNoData = 0x01;
// Counted from the byte behind the report ID, so the value sits at index 11 of the whole report.
constexpr std::size_t valueOffset = 10;

// How long the chip takes: to prepare a read response, to program a unit, to erase sectors.
constexpr std::int64_t responseUs = 10'000;
constexpr std::int64_t commitUs = 40'000;
constexpr std::int64_t eraseUs = 400'000;

// Tells whether `target` is one of the `count` bytes from `address`. The first test keeps the
// subtraction from wrapping. Two bytes at 0xF001 cover 0xF002, since the difference of 1 is less
// than 2; a count of 0 covers nothing.
bool overlaps(std::size_t address, std::size_t count, std::size_t target) {
    return target >= address && target - address < count;
}

} // namespace

// The download area runs from the layout's buffer to downloadRamEnd: for chip ID 12, revision 3,
// 0xEEFF - 0xD312 = 7149 bytes. A pair without a layout gets a size of 0. download_ is sized from
// layout_, so layout_ has to stay declared before it in the class.
AvneraBootloader::AvneraBootloader(const AvneraChipSettings& settings, Memory& nonVolatile,
                                   std::vector<std::string>& log)
    : settings_(settings)
    , layout_(layoutOf(settings.chipId, settings.revision))
    , ram_(addressSpace, 0)
    , nonVolatile_(nonVolatile)
    , log_(log)
    , download_(layout_ ? downloadRamEnd - layout_->downloadBuffer : 0)
    , pace_(settings)
    , setup_(settings.chipId) {
    // The rest of the RAM starts as zero. writeMemory keeps requests from overwriting these two
    // bytes.
    ram_.write(chipIdRegister, std::array{settings.chipId});
    ram_.write(revisionRegister, std::array{settings.revision});
}

// Both numbers must match a row exactly. Without a match the layout is empty: reads and memory
// writes still work, while packets, commits and erases are turned down.
std::optional<AvneraBootloader::Layout> AvneraBootloader::layoutOf(std::uint8_t chipId,
                                                                   std::uint8_t revision) {
    struct Row {
        std::uint8_t chipId;
        std::uint8_t revision;
        Layout layout;
    };
    static constexpr std::array<Row, 4> table{{{12, 2, {0xC44A, 0xC764}},
                                               {12, 3, {0xC42D, 0xD312}},
                                               {13, 2, {0xC451, 0xC771}},
                                               {13, 3, {0xB53A, 0xBB5C}}}};
    const auto row = std::ranges::find_if(
        table, [&](const Row& r) { return r.chipId == chipId && r.revision == revision; });
    return row == table.end() ? std::nullopt : std::optional(row->layout);
}

// Maps an opcode to the kind of request that the settings can refuse. On an empty result message
// reports the opcode and stops before accepts, so unknown opcodes never reach the pacing.
std::optional<AvneraRequest> AvneraBootloader::requestOf(std::uint8_t opcode) {
    switch (opcode) {
    case opRead:
        return AvneraRequest::ReadRequest;
    case opWrite:
        return AvneraRequest::MemoryWrite;
    case opCommit:
        return AvneraRequest::Commit;
    case opErase:
        return AvneraRequest::Erase;
    default:
        return std::nullopt;
    }
}

// A configured refusal is silent, a busy chip records a violation, and pace_ hears only of
// requests that got past both. The busy time excludes its last microsecond: a request exactly at
// busyUntilUs_ is taken. AvneraChip also calls this for the reset command.
bool AvneraBootloader::accepts(ChipPort& port, AvneraRequest request) const {
    if (settings_.refused.contains(request))
        return false;
    if (port.nowUs() < busyUntilUs_) {
        port.violation("request while the chip is still busy with the " + busyWith_ + " (" +
                       std::to_string(busyUntilUs_ - port.nowUs()) + " us left)");
        return false;
    }
    pace_.request(port);
    return true;
}

// Refusal, busy time and pacing are settled before the form of the frame. A refused opcode
// therefore stays silent even when its frame is malformed, and a malformed frame that was accepted
// still counts for pace_.
bool AvneraBootloader::message(ChipPort& port, const AvneraFrame& frame) {
    const auto request = requestOf(frame.opcode);
    if (!request) {
        port.violation("unknown opcode " + hexNumber(frame.opcode, 2));
        return false;
    }
    if (!accepts(port, *request))
        return false;
    // Header and opcode have to agree: FD goes with the read opcode 0x81, FF with the others.
    if (frame.readHeader != (frame.opcode == opRead)) {
        port.violation("malformed frame: header " + std::string(frame.readHeader ? "FD" : "FF") +
                       " with opcode " + hexNumber(frame.opcode, 2));
        return false;
    }
    if (frame.opcode == opRead)
        return readRequest(port, frame.arguments);
    if (frame.opcode == opWrite)
        return writeMemory(port, frame.arguments);
    const bool commits = frame.opcode == opCommit;
    // Commit takes no arguments, erase three zero bytes.
    if (frame.arguments.size() != (commits ? 0 : 3) ||
        std::ranges::any_of(frame.arguments, [](std::uint8_t b) { return b != 0; })) {
        port.violation("malformed frame: " + std::string(commits ? "commit" : "erase") +
                       " with arguments " + hexDigits(frame.arguments));
        return false;
    }
    return commits ? commit(port) : erase(port);
}

// Samples the byte now and keeps it for respond, so a write between request and response does not
// alter the answer. A new request replaces one whose value was not fetched yet.
bool AvneraBootloader::readRequest(ChipPort& port, std::span<const std::uint8_t> arguments) {
    if (arguments.size() != 3) {
        port.violation("malformed frame: read request with " + std::to_string(arguments.size()) +
                       " argument bytes instead of 3");
        return false;
    }
    if (arguments[2] != 1) {
        port.violation("read request for " + std::to_string(arguments[2]) +
                       " bytes; a response carries one");
        return false;
    }
    // The address comes low byte first: arguments 04 F0 01 ask for one byte at 0xF004. Sixteen
    // bits cannot leave the 64 KiB image, so no range check is needed.
    const auto address = static_cast<std::uint16_t>(arguments[0] | arguments[1] << 8);
    std::array<std::uint8_t, 1> value{};
    ram_.read(address, value);
    pending_ = PendingRead{address, value[0], port.nowUs()};
    return true;
}

// The range and register checks come before the write, so a rejected request leaves RAM and log
// unchanged. Missing identification is recorded but does not stop the write.
bool AvneraBootloader::writeMemory(ChipPort& port, std::span<const std::uint8_t> arguments) {
    if (arguments.size() < 3) {
        port.violation("malformed frame: memory write without data");
        return false;
    }
    const std::size_t address = arguments[0] | arguments[1] << 8;
    const auto data = arguments.subspan(2);
    const std::string what =
        "memory write of " + std::to_string(data.size()) + " bytes at " + hexNumber(address, 4);
    checkIdentified(port, what);
    if (!ram_.contains(address, data.size())) {
        port.violation(what + " reaches past 0xFFFF");
        return false;
    }
    if (overlaps(address, data.size(), chipIdRegister) ||
        overlaps(address, data.size(), revisionRegister)) {
        port.violation(what + " reaches a read-only ID register");
        return false;
    }
    ram_.write(address, data);
    log_.push_back("write " + hexNumber(address, 4) + ": " + hexDigits(data));
    return true;
}

// pace_ is told of the packet before its form is checked, so a malformed one counts too. Good data
// goes into RAM and its range into download_, which a later commit compares with the parameter
// block.
bool AvneraBootloader::packet(ChipPort& port, std::span<const std::uint8_t> report) {
    if (!accepts(port, AvneraRequest::Packet))
        return false;
    pace_.packet(port);
    if (report.size() < packetHeader ||
        !std::ranges::equal(report.subspan(3, packetMarker.size()), packetMarker)) {
        port.violation("malformed data packet: no header of unit offset and 00 00 00 01");
        return false;
    }
    const std::size_t offset = report[1] | report[2] << 8;
    // Bytes after the 256th data byte are ignored, and a bare 7-byte header gives an empty packet.
    // The length test above keeps the subtraction from wrapping.
    const auto data =
        report.subspan(packetHeader, std::min(packetData, report.size() - packetHeader));
    const std::string what = "data packet at unit offset " + std::to_string(offset);
    checkIdentified(port, what);
    if (!layout_) {
        port.violation(what + " on a chip without a download buffer");
        return false;
    }
    // Testing the offset first keeps the subtraction from wrapping. With 7149 bytes of download
    // RAM a full packet fits up to offset 6893; at 7000 only 149 bytes remain, so 256 are refused.
    if (offset > download_.ramSize() || data.size() > download_.ramSize() - offset) {
        port.violation(what + " reaches past the " + std::to_string(download_.ramSize()) +
                       " bytes of download RAM");
        return false;
    }
    ram_.write(layout_->downloadBuffer + offset, data);
    download_.add(offset, data.size());
    return true;
}

// Without a ready value this still succeeds, with the no-data status, and leaves the request
// pending so that a later poll can fetch it. A delivered value is used up: the next poll gets no
// data until there is a new read request.
bool AvneraBootloader::respond(ChipPort& port, std::span<std::uint8_t> report) {
    if (!accepts(port, AvneraRequest::Response))
        return false;
    const auto response = report.subspan(std::min<std::size_t>(1, report.size()));
    std::ranges::fill(response, 0);
    if (pending_)
        pace_.response(port, pending_->requestedUs);
    // A value requested at 5,000 us is ready from 15,000 us on.
    const bool answers =
        !settings_.noData && pending_ && port.nowUs() >= pending_->requestedUs + responseUs;
    if (!response.empty())
        response[0] = answers ? statusData : statusNoData;
    if (!answers)
        return true;
    if (valueOffset < response.size())
        response[valueOffset] = pending_->value;
    // An ID register counts as read when its response is answered, not when it is requested, and
    // stays so for the rest of the session.
    chipIdRead_ = chipIdRead_ || pending_->address == chipIdRegister;
    revisionRead_ = revisionRead_ || pending_->address == revisionRegister;
    pending_.reset();
    return true;
}

// Gives the caller no result, so the operation carries on after the violation. The two registers
// may be read in either order.
void AvneraBootloader::checkIdentified(ChipPort& port, const std::string& operation) const {
    if (!chipIdRead_ || !revisionRead_)
        port.violation(operation + " before the chip ID and revision were read");
}

// Reads the block afresh from RAM, so every memory write up to now counts. Without a layout there
// is no address to read from, and the empty result makes commit and erase fail. A wrong device
// size is recorded, but the block is still returned.
std::optional<AvneraParameterBlock>
AvneraBootloader::parameterBlock(ChipPort& port, const std::string& operation) const {
    checkIdentified(port, operation);
    if (!layout_) {
        port.violation(operation + " on a chip without a parameter block");
        return std::nullopt;
    }
    const auto block = AvneraParameterBlock::read(ram_, layout_->parameterBlock);
    if (block.deviceSize != nonVolatile_.size())
        port.violation(operation + " with a device size of " + std::to_string(block.deviceSize) +
                       " bytes for a memory of " + std::to_string(nonVolatile_.size()));
    return block;
}

// Once commitRangesFit has passed, the commit is carried out whatever the remaining checks record.
// They run before the status write and download_.clear(), which change the data they look at.
bool AvneraBootloader::commit(ChipPort& port) {
    const auto block = parameterBlock(port, "commit");
    if (!block || !commitRangesFit(port, *block))
        return false;
    setup_.commit(port, ram_, *block);
    if (block->status != 0)
        port.violation("commit with " + std::to_string(block->status) +
                       " left in the parameter block's status field");
    checkDownloaded(port, *block);
    program(port, *block);
    // The status field receives the committed length, low byte first: 0x0200 is stored as 00 02.
    // It has to be set back to zero before the next commit, or that commit records it as left
    // over.
    const auto status = std::array{static_cast<std::uint8_t>(block->length),
                                   static_cast<std::uint8_t>(block->length >> 8)};
    ram_.write(layout_->parameterBlock + AvneraParameterBlock::statusOffset, status);
    // Forgets which ranges arrived, not the bytes in RAM. The next commit needs its own packets to
    // count as downloaded.
    download_.clear();
    log_.push_back("commit " + std::to_string(block->length) + " bytes from " +
                   hexNumber(block->ramAddress, 4) + " to " + hexNumber(block->flashAddress, 6));
    // During the busy time accepts turns requests down. The wait that pace_ follows is separate:
    // whatever it finds, the request goes ahead.
    busyFor(port, commitUs, "commit");
    pace_.committed(port, block->memoryType);
    return true;
}

// Relies on layout_ being set, which parameterBlock ensures for commit.
bool AvneraBootloader::commitRangesFit(ChipPort& port, const AvneraParameterBlock& block) const {
    const std::string what = "commit of " + std::to_string(block.length) + " bytes";
    if (block.length == 0) {
        port.violation(what);
        return false;
    }
    const std::size_t bufferStart = layout_->downloadBuffer;
    // The sum is formed as std::size_t so that a high address plus a length cannot wrap. The end
    // is exclusive: 0x1000 bytes from 0xD312 end at 0xE312 and fit; from 0xE000 they end at 0xF000
    // and are refused.
    if (block.ramAddress < bufferStart ||
        block.ramAddress + std::size_t{block.length} > downloadRamEnd) {
        port.violation(what + " from " + hexNumber(block.ramAddress, 4) +
                       " reaches outside the download RAM " + hexNumber(bufferStart, 4) + " to " +
                       hexNumber(downloadRamEnd - 1, 4));
        return false;
    }
    if (!nonVolatile_.contains(block.flashAddress, block.length)) {
        port.violation(what + " at " + hexNumber(block.flashAddress, 6) +
                       " reaches past the non-volatile memory of " +
                       std::to_string(nonVolatile_.size()) + " bytes");
        return false;
    }
    return true;
}

// download_ counts from the start of the buffer, so the RAM address is converted; commitRangesFit
// has ruled out an address below it. Bytes that were not downloaded are committed as RAM holds
// them, with a violation.
void AvneraBootloader::checkDownloaded(ChipPort& port, const AvneraParameterBlock& block) const {
    const std::size_t start = block.ramAddress - layout_->downloadBuffer;
    if (!download_.covers(start, block.length))
        port.violation("commit of " + std::to_string(block.length) +
                       " bytes, not all of them downloaded since the last commit");
    if (const auto outside = download_.packetOutside(start, block.length))
        port.violation("data packet at unit offset " + std::to_string(*outside) + " outside the " +
                       std::to_string(block.length) + " bytes committed");
}

// For type 1, old and new bytes are combined with AND: 0xF0 programmed with 0x3C becomes 0x30,
// while an erased 0xFF takes the new byte unchanged. Other types are simply overwritten.
void AvneraBootloader::program(ChipPort& port, const AvneraParameterBlock& block) {
    std::vector<std::uint8_t> data(block.length);
    ram_.read(block.ramAddress, data);
    // A memory with sectors only clears bits; what was not erased keeps its zeros.
    if (block.memoryType == 1) {
        std::vector<std::uint8_t> old(block.length);
        nonVolatile_.read(block.flashAddress, old);
        if (!std::ranges::all_of(old, [](std::uint8_t b) { return b == 0xFF; }))
            port.violation("commit at " + hexNumber(block.flashAddress, 6) +
                           " onto bytes not erased");
        std::ranges::transform(old, data, data.begin(), std::bit_and{});
    }
    nonVolatile_.write(block.flashAddress, data);
}

// Here the block's length counts sectors, not bytes. Unlike commit, this leaves the status field
// and download_ alone.
bool AvneraBootloader::erase(ChipPort& port) {
    const auto block = parameterBlock(port, "erase");
    if (!block)
        return false;
    const std::string what = "erase of " + std::to_string(block->length) + " sectors of " +
                             std::to_string(block->sectorSize) + " bytes at " +
                             hexNumber(block->flashAddress, 6);
    const std::uint64_t bytes = std::uint64_t{block->length} * block->sectorSize;
    // Only the first problem found is reported. The order matters: a product of 0 catches a sector
    // size of 0 before it becomes the divisor in the boundary test.
    std::string wrong;
    if (block->memoryType != 1)
        wrong = " for memory type " + std::to_string(block->memoryType) + ", which has no sectors";
    else if (bytes == 0)
        wrong = ", which is no sector";
    else if (block->flashAddress % block->sectorSize != 0)
        wrong = ", not on a sector boundary";
    else if (!nonVolatile_.contains(block->flashAddress, bytes))
        wrong = " reaches past the non-volatile memory of " + std::to_string(nonVolatile_.size()) +
                " bytes";
    if (!wrong.empty()) {
        port.violation(what + wrong);
        return false;
    }
    setup_.erase(port, ram_, *block);
    // The range check has already limited this allocation to the size of the memory.
    const std::vector<std::uint8_t> erased(bytes, 0xFF);
    nonVolatile_.write(block->flashAddress, erased);
    log_.push_back(what);
    busyFor(port, eraseUs, "erase");
    pace_.erased(port);
    return true;
}

// Overwrites the previous end time, which has passed by now because commit and erase run only
// after accepts.
void AvneraBootloader::busyFor(ChipPort& port, std::int64_t us, std::string operation) {
    busyUntilUs_ = port.nowUs() + us;
    busyWith_ = std::move(operation);
}

} // namespace sim
