#include "cxaudio/S37FileSource.h"

#include "platform/RuntimeFiles.h"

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
    // Byte by byte: a zero byte is one of the line's characters like any other, so a line that
    // holds one is no record, never a shorter line or none at all.
    bool read = false;
    for (int c = std::getc(file_); c != EOF; c = std::getc(file_)) {
        const char character = static_cast<char>(c);
        line.Append(&character, 1);
        read = true;
        if (character == '\n')
            return Read::Line;
    }
    if (std::ferror(file_))
        return Read::Failed;
    // The last line may end without a line end.
    return read ? Read::Line : Read::End;
}

bool S37FileSource::Close() {
    if (!file_)
        return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
}

} // namespace cxaudio
