#pragma once

// The files in a CX20805's SFS file system, reached by FILE ID, at most eight open at once. A
// file is a FILE structure whose first block holds its header (tag, length, ID); what is written
// goes into the blocks after it, each erased as a write enters it. A file that was written has
// its header tagged "SFS@" when it is closed, and one that was created carries "SFSN" until
// then; both are found again by their ID, like a FILE of the image.

#include "cxaudio/interfaces/ICxAudioHidDevSpimem.h"
#include "cxaudio/sfs/SfsBlockWalk.h"
#include "platform/WindowsTypes.h"

#include <array>
#include <cstdint>
#include <functional>

namespace cxaudio {

class CxSfsFileTable {
public:
    static constexpr std::uint32_t maxOpenFiles = 8;

    explicit CxSfsFileTable(ICxAudioHidDevSpimem& flash);

    // `flashSize` (bytes, -1 when unknown) keeps the areas inside the flash. `size` is the bytes
    // the file must hold: it takes whole blocks after its header block.
    std::int32_t Create(std::uint32_t fileId, std::uint32_t mode, std::uint32_t size,
                        std::int32_t flashSize);
    std::int32_t Open(std::uint32_t fileId, std::uint32_t mode, std::uint32_t* handle,
                      std::int32_t flashSize);
    std::int32_t Write(std::uint32_t handle, const BYTE* data, std::uint32_t count,
                       std::uint32_t* written);
    // Checks its arguments as a write does; reading is not supported.
    std::int32_t Read(std::uint32_t handle, BYTE* buffer, std::uint32_t count,
                      std::uint32_t* read) const;
    std::int32_t Close(std::uint32_t handle);

    // The whole first block of a file, its header at the start.
    using HeaderBlock = std::array<BYTE, sfsBlockSize>;

private:
    struct OpenFile {
        // 0 for a free entry: no file has ID 0.
        std::uint32_t fileId = 0;
        std::uint32_t headerBlock = 0;
        // The structure's blocks, its header block included.
        std::uint32_t blocks = 0;
        // The bytes written so far, after the header block.
        std::uint32_t position = 0;
        // Its blocks were erased for writing, so its header is due its tag.
        bool written = false;
    };
    // Blocks from `first` up to `end`.
    struct Area {
        std::uint32_t first = 0;
        std::uint32_t end = 0;
    };
    std::int32_t CheckTransfer(std::uint32_t handle, const BYTE* data, std::uint32_t count,
                               const std::uint32_t* done) const;
    std::int32_t AreaOf(std::uint32_t mode, std::int32_t flashSize, Area& area);
    std::int32_t FindFile(const Area& area, std::uint32_t fileId, OpenFile& file);
    // 55 when the area holds a file of that ID.
    std::int32_t CheckIdIsFree(const Area& area, std::uint32_t fileId);
    std::int32_t FindFreeBlocks(const Area& area, std::uint32_t count, std::uint32_t& first);
    // Walks the area's structures; a structure that runs out of the area gives 51.
    std::int32_t Walk(const Area& area, const SfsBlockWalk::Visit& visit);
    std::int32_t ReadStart(std::uint32_t block, SfsBlockWalk::Start& start);
    std::int32_t WriteInBlocks(OpenFile& file, const BYTE* data, std::uint32_t count,
                               std::uint32_t& written);
    std::int32_t TagHeader(std::uint32_t block, std::uint32_t tag);
    // Erases the block, writes it and reads its tag back: 50 when the tag did not take.
    std::int32_t WriteHeaderBlock(std::uint32_t block, HeaderBlock& contents);
    // Lifts the flash's write protection for the step, and puts it back whatever the outcome.
    std::int32_t WhileUnprotected(const std::function<std::int32_t()>& step);
    bool IsOpen(std::uint32_t fileId) const;
    OpenFile* EntryOf(std::uint32_t handle);
    const OpenFile* EntryOf(std::uint32_t handle) const;

    ICxAudioHidDevSpimem& flash_;
    std::array<OpenFile, maxOpenFiles> files_;
    // The start of the block the walk is at: tag, length and a FILE's ID.
    std::array<BYTE, sfsFileIdOffset + 4> start_{};
};

} // namespace cxaudio
