#pragma once

// Record lines read from a patch file, opened as text.

#include "cxaudio/S37LineSource.h"
#include "platform/WindowsTypes.h"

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
    std::FILE* file_ = nullptr;
};

} // namespace cxaudio
