/*
 * Turns calls on files into reads, erases and writes of flash blocks. Create claims a run of
 * erased blocks by writing a header into the first; Open looks a file up by its ID and fills a
 * table entry, whose handle Write and Close then take. Write appends at the entry's position, and
 * Close frees the entry and tags the header if anything was written. Both searches go through
 * Walk, which leaves the start of the current block in `start_`, and flash is changed only inside
 * WhileUnprotected.
 */
#include "cxaudio/sfs/CxSfsFileTable.h"

#include "cxaudio/core/ArgumentChecks.h"
#include "cxaudio/core/FormattedLog.h"
#include "cxaudio/core/Log.h"
#include "cxaudio/core/StatusCode.h"
#include "cxaudio/interfaces/ICxAudioHidDevSfs.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace cxaudio {
namespace {

constexpr std::uint32_t areaBits = SfsFilesArea | SfsStorageArea;
constexpr std::uint32_t erasedTag = 0xFFFFFFFF;
// Blocks 0 and 1 hold the file system's headers, never a file.
constexpr std::uint32_t firstFileBlock = 2;
constexpr std::size_t tagBytes = 4;

// Exactly one of the two area bits must be set: none or both equal neither value. Other bits of
// the mode are ignored.
bool IsAreaMode(std::uint32_t mode) {
    const std::uint32_t area = mode & areaBits;
    return area == SfsFilesArea || area == SfsStorageArea;
}

// The states of a file's header: made by an image, created here, written and closed here.
bool IsFileHeader(std::uint32_t tag) {
    return tag == SfsTagFile || tag == SfsTagNewFileHeader || tag == SfsTagTemporaryHeader;
}

CxSfsFileTable::HeaderBlock NewFileHeader(std::uint32_t fileId, std::uint16_t blocks) {
    CxSfsFileTable::HeaderBlock header;
    // Bytes outside the three fields keep the value of erased flash.
    header.fill(0xFF);
    SfsPutField<sfsTagOffset, tagBytes>(std::span(header), SfsTagNewFileHeader);
    SfsPutField<sfsLengthOffset, 2>(std::span(header), blocks);
    SfsPutField<sfsFileIdOffset, 4>(std::span(header), fileId);
    return header;
}

// The header block holds no file data, so three blocks give room for two. The lower bound of 1
// makes a length of 0 give no room instead of wrapping.
std::uint32_t Capacity(std::uint32_t blocks) {
    return (std::max<std::uint32_t>(blocks, 1) - 1) * std::uint32_t{sfsBlockSize};
}

} // namespace

CxSfsFileTable::CxSfsFileTable(ICxAudioHidDevSpimem& flash)
    : flash_(flash) {}

// Makes the file without opening it. A size of one byte or of exactly one block takes two blocks
// with the header; one byte more than a block takes three.
std::int32_t CxSfsFileTable::Create(std::uint32_t fileId, std::uint32_t mode, std::uint32_t size,
                                    std::int32_t flashSize) {
    if (const std::int32_t status = FirstFailing({{!IsAreaMode(mode), StatusInvalidFileLocation},
                                                  {fileId == 0, StatusInvalidFileName},
                                                  {size == 0, StatusInvalidFileSize}});
        status != StatusOk)
        return status;
    // In 64 bits: a size near 4 GiB rounds up past 32.
    const std::uint64_t blocks = 1 + (std::uint64_t{size} + sfsBlockSize - 1) / sfsBlockSize;
    Area area;
    std::uint32_t first = 0;
    std::int32_t status = AreaOf(mode, flashSize, area);
    if (status == StatusOk)
        status = CheckIdIsFree(area, fileId);
    // The block count is compared in 64 bits before it is narrowed, and AreaOf keeps `first` at or
    // below `end`, so the difference cannot wrap.
    if (status == StatusOk)
        status = blocks > area.end - area.first
                     ? StatusFileSystemFull
                     : FindFreeBlocks(area, static_cast<std::uint32_t>(blocks), first);
    if (status != StatusOk)
        return status;
    LogValue(LogSfs, "SfsCreateFile: new FILE at block", std::int32_t(first));
    HeaderBlock header = NewFileHeader(fileId, static_cast<std::uint16_t>(blocks));
    // Only the header block is written; Write erases each data block when it gets there.
    return WhileUnprotected([&] { return WriteHeaderBlock(first, header); });
}

std::int32_t CxSfsFileTable::Open(std::uint32_t fileId, std::uint32_t mode, std::uint32_t* handle,
                                  std::int32_t flashSize) {
    // The conditions are all evaluated while the list is built, so none may rely on an earlier one
    // having passed.
    if (const std::int32_t status = FirstFailing({{!IsAreaMode(mode), StatusInvalidFileLocation},
                                                  {fileId == 0, StatusInvalidFileName},
                                                  {!handle, StatusInvalidFileIndex},
                                                  {IsOpen(fileId), StatusFileAlreadyOpen}});
        status != StatusOk)
        return status;
    // The free entry is picked first but filled only after the search succeeds, so a failed call
    // changes neither the table nor `*handle`.
    const auto entry = std::ranges::find(files_, 0u, &OpenFile::fileId);
    if (entry == files_.end())
        return StatusFileTableFull;
    Area area;
    OpenFile file;
    std::int32_t status = AreaOf(mode, flashSize, area);
    if (status == StatusOk)
        status = FindFile(area, fileId, file);
    // Whatever went wrong, a failed flash read included, the caller gets StatusFileNotFound; the
    // log line keeps the actual status.
    if (status != StatusOk) {
        LogValue(LogSfsFault, "SfsOpenFile: no FILE found, status", status);
        return StatusFileNotFound;
    }
    LogValue(LogSfs, "SfsOpenFile: FILE at block", std::int32_t(file.headerBlock));
    *entry = file;
    *handle = static_cast<std::uint32_t>(entry - files_.begin()) + 1;
    return StatusOk;
}

std::int32_t CxSfsFileTable::Write(std::uint32_t handle, const BYTE* data, std::uint32_t count,
                                   std::uint32_t* written) {
    if (const std::int32_t status = CheckTransfer(handle, data, count, written); status != StatusOk)
        return status;
    OpenFile& file = *EntryOf(handle);
    *written = 0;
    // The position cannot pass the capacity, since each write is cut to what is left. With 100
    // bytes left, a write of 150 stores 100 and succeeds, and `*written` tells the caller so.
    const std::uint32_t left = Capacity(file.blocks) - file.position;
    if (left == 0)
        return StatusBeyondFileEnd;
    return WhileUnprotected(
        [&] { return WriteInBlocks(file, data, std::min(count, left), *written); });
}

std::int32_t CxSfsFileTable::Read(std::uint32_t handle, BYTE* buffer, std::uint32_t count,
                                  std::uint32_t* read) const {
    if (const std::int32_t status = CheckTransfer(handle, buffer, count, read); status != StatusOk)
        return status;
    // `*read` is left untouched.
    return StatusFeatureNotImplemented;
}

std::int32_t CxSfsFileTable::Close(std::uint32_t handle) {
    OpenFile* const entry = EntryOf(handle);
    if (!entry)
        return StatusInvalidFileIndex;
    // Copied before the entry is cleared, because the tag is written from it afterwards.
    const OpenFile file = *entry;
    // The handle is free whatever becomes of the tag.
    *entry = OpenFile{};
    // A file that was opened but not written keeps its header, and the flash is not touched.
    if (!file.written)
        return StatusOk;
    return WhileUnprotected([&] { return TagHeader(file.headerBlock, SfsTagTemporaryHeader); });
}

std::int32_t CxSfsFileTable::CheckTransfer(std::uint32_t handle, const BYTE* data,
                                           std::uint32_t count, const std::uint32_t* done) const {
    return FirstFailing({{!EntryOf(handle), StatusInvalidFileIndex},
                         {!data, StatusNullBuffer},
                         {count == 0, StatusZeroBufferSize},
                         {!done, StatusInvalidParameter}});
}

std::int32_t CxSfsFileTable::AreaOf(std::uint32_t mode, std::int32_t flashSize, Area& area) {
    SpimemInfoRecord info;
    if (const std::int32_t status = flash_.SpimemInfo(&info); status != StatusOk)
        return status;
    // A size of zero or less counts as no blocks, which leaves either area empty.
    const std::uint32_t flashBlocks =
        flashSize > 0 ? static_cast<std::uint32_t>(flashSize) / sfsBlockSize : 0;
    const std::uint32_t end = std::min<std::uint32_t>(info.sfsSize, flashBlocks);
    // The storage follows the partitioned area, whose last block the record gives as the
    // storage's start. Below version 3.0 there is no storage (start 0xFFFF, size 0), and the
    // files run to the end of the file system.
    if ((mode & areaBits) == SfsFilesArea) {
        // With a storage start of 99 and a storage size of 50, the files end before block 100 and
        // the storage takes blocks 100 to 149, as far as the flash reaches.
        area.first = info.filesStart;
        area.end = info.version < sfsPartitionedVersion ? end : info.storageStart + 1u;
    } else {
        area.first = info.storageStart + 1u;
        area.end = area.first + info.storageSize;
    }
    area.end = std::min(area.end, end);
    // The inner minimum keeps the lower bound from exceeding the upper one, which std::clamp
    // requires. A start beyond the end gives an empty area.
    area.first = std::clamp(area.first, std::min(firstFileBlock, area.end), area.end);
    return StatusOk;
}

std::int32_t CxSfsFileTable::FindFile(const Area& area, std::uint32_t fileId, OpenFile& file) {
    bool found = false;
    const std::int32_t status = Walk(
        area, [&](std::uint32_t block, const SfsBlockWalk::Start& start, std::uint32_t blocks) {
            // The ID is taken from `start_`, which ReadStart filled for the block being visited.
            const std::span<const BYTE, sfsFileIdOffset + 4> bytes(start_);
            found = IsFileHeader(start.tag) && SfsWord32<sfsFileIdOffset>(bytes) == fileId;
            if (found)
                file = OpenFile{.fileId = fileId, .headerBlock = block, .blocks = blocks};
            // False stops the walk, so the first file with the ID is the one reported and `file`
            // is not overwritten.
            return !found;
        });
    if (status != StatusOk)
        return status;
    return found ? StatusOk : StatusFileNotFound;
}

// Turns the search result round: not found is success, while a failed walk is passed on, since it
// proves nothing about the ID. Only the given area is searched.
std::int32_t CxSfsFileTable::CheckIdIsFree(const Area& area, std::uint32_t fileId) {
    OpenFile existing;
    const std::int32_t status = FindFile(area, fileId, existing);
    if (status == StatusFileNotFound)
        return StatusOk;
    if (status != StatusOk)
        return status;
    // Open would only ever find the first of two files of one ID.
    LogValue(LogSfsFault, "SfsCreateFile: FILE ID in use at block",
             std::int32_t(existing.headerBlock));
    return StatusInvalidFileName;
}

std::int32_t CxSfsFileTable::FindFreeBlocks(const Area& area, std::uint32_t count,
                                            std::uint32_t& first) {
    // Erased blocks are walked one by one, so a run of them is consecutive.
    std::uint32_t run = 0;
    // To find three blocks where 10 and 11 are erased, a file takes 12 and 13, and 14 to 16 are
    // erased, `run` goes 1, 2, 0, 1, 2, 3 and `first` ends as 14.
    const std::int32_t status =
        Walk(area, [&](std::uint32_t block, const SfsBlockWalk::Start& start, std::uint32_t) {
            run = start.tag == erasedTag ? run + 1 : 0;
            if (run == 1)
                first = block;
            return run < count;
        });
    if (status != StatusOk)
        return status;
    // `first` may have been set by a run that was too short, so it counts only with StatusOk.
    return run == count ? StatusOk : StatusFileSystemFull;
}

std::int32_t CxSfsFileTable::Walk(const Area& area, const SfsBlockWalk::Visit& visit) {
    const SfsBlockWalk walk(area.first, area.end, false);
    const std::int32_t status = walk.Run(
        [this](std::uint32_t block, SfsBlockWalk::Start& start) { return ReadStart(block, start); },
        visit, "SfsFile: block length beyond the area");
    // The walk reports a bad length as an invalid image; here the blocks come from the flash, so
    // it becomes a corrupted file system.
    return status == StatusInvalidFirmwareImage ? StatusCorruptedFileSystem : status;
}

std::int32_t CxSfsFileTable::ReadStart(std::uint32_t block, SfsBlockWalk::Start& start) {
    const auto size = static_cast<std::uint32_t>(start_.size());
    const std::int32_t status =
        flash_.SpimemRead(block * std::uint32_t{sfsBlockSize}, size, start_.data(), size, nullptr);
    start = SfsBlockWalk::StartOf(std::span<const BYTE, sfsFileIdOffset + 4>(start_));
    return status;
}

std::int32_t CxSfsFileTable::WriteInBlocks(OpenFile& file, const BYTE* data, std::uint32_t count,
                                           std::uint32_t& written) {
    // Set before the first erase, so Close tags the header even when the write fails partway.
    file.written = true;
    while (written < count) {
        // With the header in block 10, position 0 is the first byte of block 11.
        const std::uint32_t address =
            (file.headerBlock + 1) * std::uint32_t{sfsBlockSize} + file.position;
        const std::uint32_t inBlock = address % sfsBlockSize;
        // A block is erased only when the write is at its first byte. A write that goes on in the
        // middle of a block must keep what earlier writes put there.
        if (inBlock == 0) {
            if (const std::int32_t status = flash_.SpimemEraseBlock(address / sfsBlockSize);
                status != StatusOk)
                return status;
        }
        const std::uint32_t piece =
            std::min(count - written, std::uint32_t{sfsBlockSize} - inBlock);
        // The flash only reads the bytes it is given.
        if (const std::int32_t status = flash_.SpimemWrite(
                address, piece, const_cast<BYTE*>(data + written), piece, nullptr);
            status != StatusOk)
            return status;
        // Both move only after the piece was written, so on failure the caller's count covers just
        // the pieces that succeeded.
        file.position += piece;
        written += piece;
    }
    return StatusOk;
}

std::int32_t CxSfsFileTable::TagHeader(std::uint32_t block, std::uint32_t tag) {
    HeaderBlock contents;
    // The whole block is read first because WriteHeaderBlock replaces all of it; the length and ID
    // would be lost otherwise.
    if (const std::int32_t status =
            flash_.SpimemRead(block * std::uint32_t{sfsBlockSize}, sfsBlockSize, contents.data(),
                              sfsBlockSize, nullptr);
        status != StatusOk)
        return status;
    SfsPutField<sfsTagOffset, tagBytes>(std::span(contents), tag);
    return WriteHeaderBlock(block, contents);
}

std::int32_t CxSfsFileTable::WriteHeaderBlock(std::uint32_t block, HeaderBlock& contents) {
    if (const std::int32_t status =
            flash_.SpimemWriteBlock(block, contents.data(), sfsBlockSize, nullptr);
        status != StatusOk)
        return status;
    // Only the tag is read back; the rest of the block is not compared.
    BYTE tag[tagBytes] = {};
    if (const std::int32_t status = flash_.SpimemRead(block * std::uint32_t{sfsBlockSize}, tagBytes,
                                                      tag, tagBytes, nullptr);
        status != StatusOk)
        return status;
    if (std::memcmp(tag, contents.data() + sfsTagOffset, tagBytes) != 0) {
        LogValue(LogSfsFault, "SfsFile: header tag not written at block", std::int32_t(block));
        return StatusSpiWriteFailure;
    }
    return StatusOk;
}

std::int32_t CxSfsFileTable::WhileUnprotected(const std::function<std::int32_t()>& step) {
    // If the protection cannot be lifted, the step is skipped and that status returned, but
    // protection is still requested again below.
    std::int32_t status = flash_.SpimemProtect(0);
    if (status == StatusOk)
        status = step();
    // The step's own outcome is what the caller needs; a flash left writable is no failure of
    // it.
    static_cast<void>(flash_.SpimemProtect(1));
    return status;
}

bool CxSfsFileTable::IsOpen(std::uint32_t fileId) const {
    // ID 0 would match any free entry, so Open refuses it with a check of its own.
    return std::ranges::find(files_, fileId, &OpenFile::fileId) != files_.end();
}

CxSfsFileTable::OpenFile* CxSfsFileTable::EntryOf(std::uint32_t handle) {
    // Casting the const away is sound because this overload is called on a table that is not
    // const.
    return const_cast<OpenFile*>(std::as_const(*this).EntryOf(handle));
}

const CxSfsFileTable::OpenFile* CxSfsFileTable::EntryOf(std::uint32_t handle) const {
    // Handles are entry numbers plus one: handle 1 is entry 0, and 0 is never valid. A closed
    // handle gives null until Open uses its entry again.
    if (handle == 0 || handle > files_.size() || files_[handle - 1].fileId == 0)
        return nullptr;
    return &files_[handle - 1];
}

} // namespace cxaudio
