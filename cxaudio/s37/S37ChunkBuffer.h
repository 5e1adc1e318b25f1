#pragma once

// The data of an S37 file gathered into runs of consecutive addresses, in one buffer of fixed
// size: each chunk is a link word (the offset of the next chunk, 0 for the last), its start
// address, its byte total and its data, padded to a whole word with the bytes DE AD BE EF.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace cxaudio {

class S37ChunkBuffer {
public:
    static constexpr std::size_t capacity = 256 * 1024;

    struct Chunk {
        std::uint32_t address = 0;
        std::span<const std::uint8_t> data;
    };

    // Empties the buffer, allocating it the first time; false when it cannot be had.
    bool Allocate();
    // Appends bytes at `address`: to the open chunk when they continue it, else to a new one.
    // False, changing nothing, when they do not fit the buffer.
    bool Add(std::uint32_t address, std::span<const std::uint8_t> data);
    // Pads the open chunk; no chunk is open afterwards.
    void Close();
    // The chunks in order.
    std::vector<Chunk> Chunks() const;
    // The bytes the chunks take, links, addresses, totals and padding included.
    std::span<const std::uint8_t> Used() const;

private:
    static constexpr std::size_t headerSize = 12;

    std::uint32_t Word(std::size_t offset) const;
    void PutWord(std::size_t offset, std::uint32_t value);
    // Closes the open chunk and starts one for `address` at `start`, where the buffer has room.
    void Open(std::uint32_t address, std::size_t start);
    void CloseOpenChunk(const char* label);
    std::uint32_t OpenTotal() const { return Word(open_ + 8); }

    std::unique_ptr<std::uint8_t[]> bytes_;
    // Where the open chunk starts, and whether there is one.
    std::size_t open_ = 0;
    bool isOpen_ = false;
    bool empty_ = true;
};

} // namespace cxaudio
