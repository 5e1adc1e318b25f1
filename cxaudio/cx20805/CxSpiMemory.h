#pragma once

// The SPI flash behind a CX20805, reached through the tunnel of its command channel: the tunnel
// itself, transfers in pieces of the tunnel's buffer, block erase, write protection and the
// flash's size.

#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/interfaces/ICxAudioHidDevSendCmd.h"
#include "platform/WindowsTypes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace cxaudio {

class CxSpiMemory {
public:
    static constexpr std::uint32_t blockSize = 4096;
    // What the tunnel opens with when nobody says.
    static constexpr std::uint32_t defaultBufferSize = 64;

    explicit CxSpiMemory(ICxAudioHidDevSendCmd& channel);

    std::int32_t Open(std::uint32_t* bufferSize, std::uint32_t step);
    std::int32_t Close();
    bool IsOpen() const { return open_; }
    std::int32_t Read(std::uint32_t address, std::uint32_t count, BYTE* buffer,
                      std::uint32_t bufferSize, CxTransferResult* result);
    std::int32_t Write(std::uint32_t address, std::uint32_t count, const BYTE* buffer,
                       std::uint32_t bufferSize, CxTransferResult* result);
    std::int32_t WriteBlock(std::uint32_t block, const BYTE* buffer, std::uint32_t size,
                            CxTransferResult* result);
    std::int32_t EraseBlock(std::uint32_t block);
    std::int32_t Protect(bool on);
    // Bytes, from the flash's memory ID; -1 when the tunnel does not open or the ID is unknown.
    std::int32_t Size();

private:
    std::int32_t Send(std::uint16_t commandId, std::initializer_list<std::uint32_t> words,
                      CxCommand* reply, std::int32_t* chipError);
    std::int32_t OpenIfClosed();
    // Moves one piece: its offset in the transfer and its length.
    using PieceMove = std::function<std::int32_t(std::uint32_t offset, std::uint32_t length)>;
    // Moves the bytes the buffer holds of `count` in pieces of the tunnel's buffer size.
    std::int32_t InPieces(std::uint32_t direction, std::uint32_t address, std::uint32_t count,
                          const BYTE* buffer, std::uint32_t bufferSize, CxTransferResult* result,
                          const PieceMove& move);
    std::int32_t ReadPiece(std::uint32_t address, BYTE* piece, std::uint32_t count);
    std::int32_t WritePiece(std::uint32_t address, const BYTE* piece, std::uint32_t count);
    // Whether the block the erase was refused for reads back erased.
    bool ReadsBackErased(std::uint32_t block);

    ICxAudioHidDevSendCmd& channel_;
    bool open_ = false;
    std::uint32_t bufferSize_ = 0;
};

} // namespace cxaudio
