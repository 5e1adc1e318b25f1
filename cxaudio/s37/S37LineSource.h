#pragma once

// Where the record lines of a patch come from: a file or lines held in memory.

#include "cxaudio/s37/S37Line.h"

namespace cxaudio {

class S37LineSource {
public:
    enum class Read { Line, End, Failed };

    virtual ~S37LineSource() = default;
    // The next line; its characters past S37Line::maxLength are dropped and flagged.
    virtual Read Next(S37Line& line) = 0;
};

} // namespace cxaudio
