#include "cxaudio/s37/S37FileSource.h"

#include "platform/RuntimeFiles.h"

#include <cstring>

namespace cxaudio {

S37FileSource::~S37FileSource() {
    // A source still open here was left on a failure that is already reported.
    Close();
}

bool S37FileSource::Open(const WCHAR* path) {
    // Binary: in text mode Windows would end the file at a Ctrl+Z byte and skip what follows.
    file_ = _wfopen(path, L"rb");
    position_ = 0;
    filled_ = 0;
    return file_ != nullptr;
}

S37LineSource::Read S37FileSource::Next(S37Line& line) {
    line.Clear();
    // A zero byte is one of the line's characters like any other, so a line that holds one is no
    // record, never a shorter line or none at all.
    bool read = false;
    while (position_ < filled_ || Refill()) {
        const char* start = buffer_ + position_;
        const std::size_t available = filled_ - position_;
        const void* end = std::memchr(start, '\n', available);
        const std::size_t taken =
            end ? std::size_t(static_cast<const char*>(end) - start) + 1 : available;
        line.Append(start, taken);
        position_ += taken;
        read = true;
        if (end)
            return Read::Line;
    }
    if (std::ferror(file_))
        return Read::Failed;
    // The last line may end without a line end.
    return read ? Read::Line : Read::End;
}

bool S37FileSource::Refill() {
    position_ = 0;
    filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    return filled_ > 0;
}

bool S37FileSource::Close() {
    if (!file_)
        return true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
}

} // namespace cxaudio
