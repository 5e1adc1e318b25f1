/*
 * Packs incoming records into a linked list of chunks inside a flat byte array, with links as
 * offsets rather than pointers. Allocate must succeed before Add; Add extends the open chunk or
 * links a new one behind it, and Close pads the last one, after which Chunks and Used give the
 * finished contents.
 */
#include "cxaudio/s37/S37ChunkBuffer.h"

#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"

#include <algorithm>
#include <new>

namespace cxaudio {
namespace {

constexpr std::uint8_t padding[] = {0xDE, 0xAD, 0xBE, 0xEF};

std::size_t RoundUpToWord(std::size_t count) {
    return (count + 3) / 4 * 4;
}

} // namespace

bool S37ChunkBuffer::Allocate() {
    if (!bytes_)
        bytes_.reset(new (std::nothrow) std::uint8_t[capacity]);
    // The links of earlier chunks must not be walked in the new contents.
    open_ = 0;
    isOpen_ = false;
    empty_ = true;
    return bytes_ != nullptr;
}

bool S37ChunkBuffer::Add(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (data.empty())
        return true;
    // Summed in 64 bits, so a chunk that ends at 0xFFFFFFFF is not continued by data at address 0.
    const bool continues =
        isOpen_ && std::uint64_t{Word(open_ + 4)} + OpenTotal() == std::uint64_t{address};
    if (!continues) {
        const std::size_t next = isOpen_ ? open_ + headerSize + RoundUpToWord(OpenTotal()) : 0;
        // Checked before Open, so that a refusal leaves the current chunk open and unlinked. A
        // chunk at offset 0 with 5 data bytes puts the next at 0 + 12 + 8 = 20.
        if (next + headerSize + RoundUpToWord(data.size()) > capacity)
            return false;
        Open(address, next);
    }
    const std::size_t total = OpenTotal();
    if (open_ + headerSize + RoundUpToWord(total + data.size()) > capacity)
        return false;
    std::copy(data.begin(), data.end(), bytes_.get() + open_ + headerSize + total);
    PutWord(open_ + 8, static_cast<std::uint32_t>(total + data.size()));
    return true;
}

void S37ChunkBuffer::Close() {
    if (isOpen_)
        CloseOpenChunk("HandleS37Records::Closing final memory chunk");
    // `open_` keeps its value, since Used still finds the end of the last chunk through it.
    isOpen_ = false;
}

std::vector<S37ChunkBuffer::Chunk> S37ChunkBuffer::Chunks() const {
    std::vector<Chunk> chunks;
    if (empty_)
        return chunks;
    for (std::size_t offset = 0;;) {
        const std::size_t total = Word(offset + 8);
        chunks.push_back({Word(offset + 4), {bytes_.get() + offset + headerSize, total}});
        const std::size_t next = Word(offset);
        // No later chunk can start at offset 0, so 0 is free to mark the end.
        if (next == 0)
            return chunks;
        offset = next;
    }
}

std::span<const std::uint8_t> S37ChunkBuffer::Used() const {
    if (empty_)
        return {};
    return {bytes_.get(), open_ + headerSize + RoundUpToWord(OpenTotal())};
}

std::uint32_t S37ChunkBuffer::Word(std::size_t offset) const {
    const std::uint8_t* at = bytes_.get() + offset;
    return at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24;
}

void S37ChunkBuffer::PutWord(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void S37ChunkBuffer::Open(std::uint32_t address, std::size_t start) {
    if (isOpen_) {
        CloseOpenChunk("HandleS37Records::Closing memory chunk");
        // The old chunk gets its link before `open_` moves on to the new one.
        PutWord(open_, static_cast<std::uint32_t>(start));
    }
    LogValue(LogS37, "HandleS37Records::Opening new memory chunk",
             static_cast<std::int32_t>(address));
    open_ = start;
    isOpen_ = true;
    empty_ = false;
    PutWord(open_, 0);
    PutWord(open_ + 4, address);
    PutWord(open_ + 8, 0);
}

void S37ChunkBuffer::CloseOpenChunk(const char* label) {
    const std::size_t total = OpenTotal();
    LogValue(LogS37, label, static_cast<std::int32_t>(total));
    std::uint8_t* data = bytes_.get() + open_ + headerSize;
    // A total of 5 rounds up to 8, so DE AD BE fill the last three bytes.
    for (std::size_t i = total; i < RoundUpToWord(total); ++i)
        data[i] = padding[i - total];
}

} // namespace cxaudio
