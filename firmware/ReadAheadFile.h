#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace firmware {

// A file opened for reading that keeps one aligned block of it in memory and answers the reads
// inside that block, and those at or past the file's end, without asking the system. QuaZip
// reads a package's directory a byte at a time and seeks between the bytes: through a QFile each
// of those is a system call, and a directory that claims more bytes than the file has costs a
// 16 KiB read for every byte it lacks.
class ReadAheadFile : public QIODevice {
public:
    static constexpr qint64 blockSize = 64 * 1024;

    explicit ReadAheadFile(const QString& path);

    // Read only.
    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool holds(qint64 position) const;
    bool loadBlockAt(qint64 position);

    QFile file_;
    qint64 size_ = 0;
    QByteArray block_;
    qint64 blockStart_ = 0;
};

} // namespace firmware
