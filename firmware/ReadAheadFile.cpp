#include "firmware/ReadAheadFile.h"

#include <algorithm>
#include <cstring>

namespace firmware {

ReadAheadFile::ReadAheadFile(const QString& path)
    : file_(path) {}

bool ReadAheadFile::open(OpenMode mode) {
    if (mode != ReadOnly || !file_.open(ReadOnly | Unbuffered))
        return false;
    size_ = file_.size();
    // Buffered by its block instead.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void ReadAheadFile::close() {
    QIODevice::close();
    file_.close();
    block_.clear();
    size_ = 0;
}

qint64 ReadAheadFile::readData(char* data, qint64 maxSize) {
    qint64 copied = 0;
    while (copied < maxSize && pos() + copied < size_) {
        const qint64 position = pos() + copied;
        if (!holds(position) && !loadBlockAt(position))
            return copied > 0 ? copied : -1;
        const qint64 offset = position - blockStart_;
        const qint64 count = std::min(maxSize - copied, qint64(block_.size()) - offset);
        std::memcpy(data + copied, block_.constData() + offset, size_t(count));
        copied += count;
    }
    return copied;
}

qint64 ReadAheadFile::writeData(const char*, qint64) {
    return -1;
}

bool ReadAheadFile::holds(qint64 position) const {
    return position >= blockStart_ && position < blockStart_ + block_.size();
}

// Aligned, so that the backward search for a package's directory at the file's end stays in one
// block.
bool ReadAheadFile::loadBlockAt(qint64 position) {
    blockStart_ = position - position % blockSize;
    block_.clear();
    if (!file_.seek(blockStart_))
        return false;
    // No larger than what is there: a small package then costs no more memory than its size.
    block_ = file_.read(std::min(blockSize, size_ - blockStart_));
    // A file cut short since it was opened ends where its bytes end.
    return holds(position);
}

} // namespace firmware
