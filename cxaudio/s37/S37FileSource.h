#pragma once

// Record lines read from a patch file, byte for byte.

#include "cxaudio/s37/S37LineSource.h"
#include "platform/WindowsTypes.h"

#include <cstddef>
#include <cstdio>

namespace cxaudio {

class S37FileSource : public S37LineSource {
public:
    S37FileSource() = default;
    S37FileSource(const S37FileSource&) = delete;
    S37FileSource& operator=(const S37FileSource&) = delete;
    ~S37FileSource() override;

    bool Open(const WCHAR* path);
    Read Next(S37Line& line) override;
    bool Close();

private:
    // False at the end of the file or on a read error.
    bool Refill();

    std::FILE* file_ = nullptr;
    // Read in blocks: a zero byte is a character like any other, which line reads cannot tell.
    char buffer_[16384] = {};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

} // namespace cxaudio
