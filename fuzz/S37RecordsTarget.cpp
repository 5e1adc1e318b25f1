// An S37 file read into the chunk buffer as the CX20805's companion patch reads it, then its
// chunks walked as the patch walks them, each checked against the buffer's layout.

#include "cxaudio/s37/HandleS37Records.h"
#include "cxaudio/s37/S37ChunkBuffer.h"
#include "fuzz/FuzzTarget.h"
#include "testsupport/files/TemporaryFile.h"

#include <cstdlib>
#include <span>

namespace {

constexpr std::uint8_t padding[] = {0xDE, 0xAD, 0xBE, 0xEF};

void require(bool condition) {
    if (!condition)
        std::abort();
}

// A chunk lies inside the used bytes and is padded to a whole word.
void checkChunk(const cxaudio::S37ChunkBuffer::Chunk& chunk, std::span<const std::uint8_t> used) {
    require(!chunk.data.empty());
    const std::uint8_t* end = chunk.data.data() + chunk.data.size();
    const std::size_t padded = (chunk.data.size() + 3) / 4 * 4;
    require(chunk.data.data() >= used.data() &&
            chunk.data.data() + padded <= used.data() + used.size());
    for (std::size_t i = 0; i < padded - chunk.data.size(); ++i)
        require(end[i] == padding[i]);
}

void checkChunks(const cxaudio::S37ChunkBuffer& chunks) {
    const std::span<const std::uint8_t> used = chunks.Used();
    require(used.size() <= cxaudio::S37ChunkBuffer::capacity && used.size() % 4 == 0);
    std::uint64_t previousEnd = 0;
    bool first = true;
    for (const cxaudio::S37ChunkBuffer::Chunk& chunk : chunks.Chunks()) {
        checkChunk(chunk, used);
        // Bytes that continued the chunk before would have joined it.
        require(first || chunk.address != previousEnd);
        previousEnd = std::uint64_t{chunk.address} + chunk.data.size();
        first = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TemporaryFile file;
    file.write({data, size});
    // One buffer for the process, emptied for each input: allocating its 256 KiB would cost
    // more than the reading.
    static cxaudio::S37ChunkBuffer chunks;
    require(chunks.Allocate());
    cxaudio::HandleS37Records(file.widePath(), chunks);
    // After a refused line too: what was taken until then stays well formed.
    checkChunks(chunks);
    return 0;
}
