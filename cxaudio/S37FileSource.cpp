#include "cxaudio/S37FileSource.h"

#include "platform/RuntimeFiles.h"

#include <cstring>

namespace cxaudio {

S37FileSource::~S37FileSource() {
    // A source still open here was left on a failure that is already reported.
    Close();
}

bool S37FileSource::Open(const WCHAR* path) {
    file_ = _wfopen(path, L"r");
    return file_ != nullptr;
}

S37LineSource::Read S37FileSource::Next(S37Line& line) {
    line.Clear();
    // Read in pieces: a line of any length ends up flagged, never overrunning the buffer.
    char piece[S37Line::maxLength + 1];
    while (std::fgets(piece, sizeof piece, file_)) {
        const std::size_t length = std::strlen(piece);
        line.Append(piece, length);
        if (length && piece[length - 1] == '\n')
            return Read::Line;
    }
    if (std::ferror(file_))
        return Read::Failed;
    // The last line may end without a line end.
    return line.length || line.overlong ? Read::Line : Read::End;
}

bool S37FileSource::Close() {
    if (!file_)
        return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
}

} // namespace cxaudio
