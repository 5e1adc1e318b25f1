#pragma once

// The FILE structures inside a CX20805's SFS file system, each reached by its FILE ID in one of
// two areas: the files after the partition's bootloaders, or the storage after the partitions.

#include "cxaudio/interfaces/ICxAudioBase.h"
#include "platform/WindowsTypes.h"

#include <cstdint>

namespace cxaudio {

// Bits 0-1 of a mode: the area a file is looked for or made in.
enum SfsFileMode : std::uint32_t {
    SfsFilesArea = 1,
    SfsStorageArea = 2,
};

class ICxAudioHidDevSfs : public ICxAudioBase {
public:
    // Makes a file that holds `size` bytes in the area's free blocks, with a header tagged "SFSN".
    virtual std::int32_t SfsCreateFile(std::uint32_t fileId, std::uint32_t mode,
                                       std::uint32_t size) = 0;
    // Opens the area's first file of that ID for writing; the handle is passed out.
    virtual std::int32_t SfsOpenFile(std::uint32_t fileId, std::uint32_t mode,
                                     std::uint32_t* handle) = 0;
    // Writes on from where the last write ended, as much as the file still holds; the bytes
    // written are passed out.
    virtual std::int32_t SfsWriteFile(std::uint32_t handle, const BYTE* data, std::uint32_t count,
                                      std::uint32_t* written) = 0;
    // Checks its arguments as a write does; reading is not supported (6).
    virtual std::int32_t SfsReadFile(std::uint32_t handle, BYTE* buffer, std::uint32_t count,
                                     std::uint32_t* read) = 0;
    // Not supported (6).
    virtual std::int32_t SfsSeekFile(std::uint32_t handle, std::uint32_t position) = 0;
    // A file that was written has its header tagged "SFS@"; the handle is free afterwards.
    virtual std::int32_t SfsCloseFile(std::uint32_t handle) = 0;
    // Not supported (6).
    virtual std::int32_t SfsDeleteFile(std::uint32_t fileId, std::uint32_t mode) = 0;
    // Not supported (6).
    virtual std::int32_t SfsGetFileSize(std::uint32_t handle, std::uint32_t* size) = 0;

protected:
    ~ICxAudioHidDevSfs() = default;
};

} // namespace cxaudio
