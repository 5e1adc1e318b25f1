/*
 * Reads, programs, erases and sizes an SPI flash by sending commands through a tunnel that must be
 * open for transfers. Open negotiates the tunnel's buffer size with the chip, and InPieces cuts
 * each read or write into pieces of at most that size, handing them to ReadPiece or WritePiece.
 * Transfers, protection and the size query open a closed tunnel themselves with the default size.
 * Programming does not erase, so WriteBlock erases its block first, and an erase the chip reports
 * as failed is checked by reading the block back.
 */
#include "cxaudio/cx20805/CxSpiMemory.h"

#include "cxaudio/core/DeclaredRecord.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"

#include <algorithm>
#include <array>

namespace cxaudio {
namespace {

constexpr std::uint16_t tunnelCommand = 0x00C;
constexpr std::uint16_t writeDataCommand = 0x00D;
constexpr std::uint16_t readDataCommand = 0x10D;
constexpr std::uint16_t writeSetUpCommand = 0x00E;
constexpr std::uint16_t readSetUpCommand = 0x10E;
constexpr std::uint16_t eraseCommand = 0x00F;
constexpr std::uint16_t protectCommand = 0x010;
constexpr std::uint16_t memoryIdCommand = 0x10B;

// This and eraseFailed are compared with the chip's own error, not with the status SendCommand
// returns.
constexpr std::int32_t bufferTooLarge = -1049;
constexpr std::int32_t eraseFailed = -62;
// A read data command asks for this many bytes, all the data words of one reply.
constexpr std::uint32_t bytesPerReply = CxCommand::maxDataWords * 4;
// A write data command carries 0 and then this many words of the piece.
constexpr std::uint32_t wordsPerWrite = CxCommand::maxDataWords - 1;
constexpr std::uint32_t reading = 0;
constexpr std::uint32_t writing = 1;
// The highest block whose address fits 32 bits: 0xFFFFF, at 0xFFFFF000. Block 0x100000 would wrap
// round to address 0.
constexpr std::uint32_t lastBlock = 0xFFFFFFFF / CxSpiMemory::blockSize;

struct FlashPart {
    std::uint32_t memoryId;
    std::int32_t size;
};

constexpr FlashPart flashParts[]{
    {0x1441F, 0x80000},   {0x1320C2, 0x80000},  {0x1440C8, 0x100000}, {0x861F, 0x200000},
    {0x4125BF, 0x200000}, {0x871F, 0x400000},   {0x1471F, 0x400000},  {0x150201, 0x400000},
    {0x1620C2, 0x400000}, {0x1640C8, 0x400000}, {0x481F, 0x800000},   {0x1720C2, 0x800000},
};

// The word of the next bytes of a piece; past its end 0xFF, which programs nothing.
std::uint32_t wordOf(const BYTE* bytes, std::uint32_t count) {
    // The first byte goes lowest: with two bytes left, 0x11 and 0x22, the word is 0xFFFF2211.
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        word |= std::uint32_t{i < count ? bytes[i] : BYTE{0xFF}} << (8 * i);
    return word;
}

// The reverse of wordOf; a count below 4 stops it from writing past the end of the caller's piece.
void putWord(std::uint32_t word, BYTE* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && i < 4; ++i)
        bytes[i] = static_cast<BYTE>(word >> (8 * i));
}

// For 150 bytes requested at 0x1000 with 128 moved, the record says 22 remaining and a last
// address of 0x107F.
void report(std::uint32_t direction, std::uint32_t address, std::uint32_t requested,
            std::uint32_t transferred, CxTransferResult* result) {
    if (!result)
        return;
    CxTransferResult record;
    record.direction = direction;
    record.requestedCount = requested;
    record.transferredCount = transferred;
    record.remainingCount = requested - transferred;
    record.firstAddress = address;
    record.lastAddress = address + transferred - 1;
    CopyToDeclaredSize(record, result);
}

} // namespace

CxSpiMemory::CxSpiMemory(ICxAudioHidDevSendCmd& channel)
    : channel_(channel) {}

std::int32_t CxSpiMemory::Send(std::uint16_t commandId, std::initializer_list<std::uint32_t> words,
                               CxCommand* reply, std::int32_t* chipError) {
    const CxCommand request = CxCommand::Make(commandId, words);
    return channel_.SendCommand(&request, reply, chipError);
}

// Tries ever smaller buffers until the chip accepts one. With neither size nor step given it asks
// for 64, 48, 32 and 16 bytes, then gives up. *bufferSize receives the accepted size, or 0 when
// none was.
std::int32_t CxSpiMemory::Open(std::uint32_t* bufferSize, std::uint32_t step) {
    std::uint32_t size = bufferSize ? *bufferSize : defaultBufferSize;
    step = step ? std::min(step, size) : size / 4;
    // A step of nothing would ask for the same size for ever.
    if (step == 0)
        step = size;
    open_ = false;
    bufferSize_ = 0;
    while (size > 0) {
        LogValue(LogSfs, "CxAudioHidDev20805::SpimemOpen(bufferSize)", std::int32_t(size));
        std::int32_t chipError = 0;
        const std::int32_t status = Send(tunnelCommand, {0, 1, size, size, 0}, nullptr, &chipError);
        if (status == StatusOk) {
            open_ = true;
            bufferSize_ = size;
            break;
        }
        // Only a buffer that is too large is worth another try; a smaller size would not cure
        // other errors.
        if (chipError != bufferTooLarge)
            break;
        // Taking off no more than what is left ends the loop at 0 instead of wrapping: size 10
        // with step 4 gives 10, 6, 2, 0.
        size -= std::min(step, size);
    }
    if (bufferSize)
        *bufferSize = bufferSize_;
    return open_ ? StatusOk : StatusCapeCommandFailed;
}

std::int32_t CxSpiMemory::Close() {
    const std::int32_t status = Send(tunnelCommand, {0, 1, 0, 0, 0}, nullptr, nullptr);
    LogMessage(LogSfs, "CxAudioHidDev20805::SpimemClose()");
    // Forgotten even when the command failed, so the next transfer opens the tunnel anew with the
    // default size.
    open_ = false;
    bufferSize_ = 0;
    return status;
}

std::int32_t CxSpiMemory::OpenIfClosed() {
    return open_ ? StatusOk : Open(nullptr, 0);
}

std::int32_t CxSpiMemory::Read(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                               std::uint32_t bufferSize, CxTransferResult* result) {
    return InPieces(reading, address, count, buffer, bufferSize, result,
                    [&](std::uint32_t offset, std::uint32_t length) {
                        return ReadPiece(address + offset, buffer + offset, length);
                    });
}

std::int32_t CxSpiMemory::Write(std::uint32_t address, std::uint32_t count, const BYTE* buffer,
                                std::uint32_t bufferSize, CxTransferResult* result) {
    return InPieces(writing, address, count, buffer, bufferSize, result,
                    [&](std::uint32_t offset, std::uint32_t length) {
                        return WritePiece(address + offset, buffer + offset, length);
                    });
}

std::int32_t CxSpiMemory::InPieces(std::uint32_t direction, std::uint32_t address,
                                   std::uint32_t count, const BYTE* buffer,
                                   std::uint32_t bufferSize, CxTransferResult* result,
                                   const PieceMove& move) {
    if (!buffer)
        return StatusNullBuffer;
    if (const std::int32_t status = OpenIfClosed(); status != StatusOk)
        return status;
    // A buffer shorter than the request shortens the transfer without an error, and the result
    // then reports the shortened count as the requested one.
    count = std::min(count, bufferSize);
    std::uint32_t done = 0;
    std::int32_t status = StatusOk;
    while (done < count && status == StatusOk) {
        // With a 64-byte tunnel, 150 bytes go as 64, 64 and 22. An open tunnel has a size above 0,
        // so each successful pass makes progress.
        const std::uint32_t piece = std::min(count - done, bufferSize_);
        status = move(done, piece);
        if (status == StatusOk)
            done += piece;
    }
    // Reported after a failed piece too, counting just the pieces that succeeded whole. The early
    // returns above leave the result untouched.
    report(direction, address, count, done, result);
    return status;
}

std::int32_t CxSpiMemory::ReadPiece(std::uint32_t address, BYTE* piece, std::uint32_t count) {
    // The set-up names the address and length once; the data commands that follow carry neither
    // and simply ask for more until the piece is full.
    std::int32_t status = Send(readSetUpCommand, {0, address, count}, nullptr, nullptr);
    std::uint32_t received = 0;
    while (status == StatusOk && received < count) {
        CxCommand request = CxCommand::Make(readDataCommand, {0, bytesPerReply});
        // The low half of the header holds the word count. It is set to a full reply's worth here,
        // although the request itself carries two data words.
        request.header = (request.header & ~0xFFFFu) | CxCommand::maxDataWords;
        CxCommand reply;
        status = channel_.SendCommand(&request, &reply, nullptr);
        if (status != StatusOk)
            break;
        const std::uint32_t words = reply.WordCount();
        // A chip with nothing more to give before the piece is whole has failed the read.
        if (words == 0)
            return StatusDeviceReadError;
        // For a piece of 6 bytes the second word stores just 2, and received ends at 8, which
        // still stops both loops. Surplus words of a reply are dropped.
        for (std::uint32_t i = 0; i < words && received < count; ++i, received += 4)
            putWord(reply.data[i], piece + received, count - received);
    }
    return status;
}

std::int32_t CxSpiMemory::WritePiece(std::uint32_t address, const BYTE* piece,
                                     std::uint32_t count) {
    // The reverse order of a read: the data goes to the chip first, and the closing set-up command
    // says where it belongs. A data command that fails returns before that, so the address is not
    // sent for an incomplete piece.
    for (std::uint32_t sent = 0; sent < count;) {
        CxCommand request = CxCommand::Make(writeDataCommand, {0});
        std::uint32_t words = 0;
        for (; words < wordsPerWrite && sent < count; ++words, sent += 4)
            request.data[1 + words] = wordOf(piece + sent, count - sent);
        // Make counted only the leading 0, so the words added after it have to be counted here.
        request.header += words;
        if (const std::int32_t status = channel_.SendCommand(&request, nullptr, nullptr);
            status != StatusOk)
            return status;
    }
    // The count is the true byte count, without the 0xFF padding of the last word.
    return Send(writeSetUpCommand, {0, address, count}, nullptr, nullptr);
}

std::int32_t CxSpiMemory::WriteBlock(std::uint32_t block, const BYTE* buffer, std::uint32_t size,
                                     CxTransferResult* result) {
    if (!buffer)
        return StatusNullBuffer;
    // Checked before the erase, so that a short buffer does not cost the block its contents. Of a
    // longer buffer the first 4096 bytes are written.
    if (size < blockSize)
        return StatusBufferTooSmall;
    if (const std::int32_t status = EraseBlock(block); status != StatusOk)
        return status;
    // Block 3 starts at 0x3000. If this write fails, the old contents are already gone, so the
    // caller has to write the block again.
    return Write(block * blockSize, blockSize, buffer, size, result);
}

std::int32_t CxSpiMemory::EraseBlock(std::uint32_t block) {
    if (block > lastBlock)
        return StatusInvalidParameter;
    std::int32_t chipError = 0;
    const std::int32_t status = Send(eraseCommand, {0, block * blockSize}, nullptr, &chipError);
    if (chipError != eraseFailed)
        return status;
    LogValue(LogSfsFault, "CxAudioHidDev20805::SpimemEraseBlock() failed, trying to recover",
             chipError);
    // The chip's complaint is overruled when the block turns out to be empty; otherwise the status
    // of the erase command stands, not that of the read.
    return ReadsBackErased(block) ? StatusOk : status;
}

bool CxSpiMemory::ReadsBackErased(std::uint32_t block) {
    // Starts as zeros, which do not count as erased, and gives the read a buffer of exactly one
    // block, so that success means all 4096 bytes arrived.
    std::array<BYTE, blockSize> contents{};
    if (Read(block * blockSize, blockSize, contents.data(), blockSize, nullptr) != StatusOk)
        return false;
    return std::ranges::all_of(contents, [](BYTE b) { return b == 0xFF; });
}

std::int32_t CxSpiMemory::Protect(bool on) {
    if (const std::int32_t status = OpenIfClosed(); status != StatusOk)
        return status;
    return Send(protectCommand, {0, on ? 1u : 0u}, nullptr, nullptr);
}

// Looks the ID up by exact match, for example 0x861F gives 0x200000 bytes. A new flash part needs
// its own row in flashParts, or it ends in -1 here. Failures of the tunnel or the command also
// give -1, not a status code.
std::int32_t CxSpiMemory::Size() {
    if (OpenIfClosed() != StatusOk)
        return -1;
    CxCommand reply;
    if (Send(memoryIdCommand, {0, 0}, &reply, nullptr) != StatusOk || reply.WordCount() < 1)
        return -1;
    const std::uint32_t memoryId = reply.data[0];
    LogValue(LogSfs, "CxAudioHidDev20805::SpimemSize(spimemId)", std::int32_t(memoryId));
    for (const FlashPart& part : flashParts) {
        if (part.memoryId == memoryId)
            return part.size;
    }
    LogMessage(LogSfsFault, "CxAudioHidDev20805::SpimemSize: unsupported flash");
    return -1;
}

} // namespace cxaudio
