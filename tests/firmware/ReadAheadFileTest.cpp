/*
 * Checks that a file read in blocks gives the same bytes, positions and end conditions as the
 * plain contents it was made from. The fixture writes a patterned file of two and a half blocks to
 * a temporary directory, and each test opens its own reader on it. The patterned bytes stay in
 * memory as the reference for what a read must return.
 */
#include "firmware/ReadAheadFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using firmware::ReadAheadFile;

// Taken from the class, so the positions below follow a change of block size. One read starts at
// end - 1024, so two and a half blocks must be at least 1024 bytes.
constexpr qint64 block = ReadAheadFile::blockSize;

class ReadAheadFileTest : public testing::Test {
protected:
    void SetUp() override {
        contents.resize(int(2 * block + block / 2));
        // The product alone repeats every 256 bytes; the quotient shifts the pattern, so bytes
        // from a wrong offset show up. Byte 0 is 0, while byte 256 is 7936 + 1, which is 1 after
        // truncation.
        for (int i = 0; i < contents.size(); ++i)
            contents[i] = char(i * 31 + i / 251);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    QString path() const { return dir.filePath("package.zip"); }

    QTemporaryDir dir;
    QByteArray contents;
};

struct Read {
    qint64 position;
    qint64 length;
};

TEST_F(ReadAheadFileTest, ReadsWhatTheFileHoldsWhereverItSeeks) {
    ReadAheadFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), contents.size());
    const qint64 end = contents.size();
    // In order as a package's directory is read: forwards, backwards, across block edges.
    const Read reads[] = {
        {0, 1},           {1, 4},         {block - 2, 4}, {end - 22, 22},
        {end - 1024, 64}, {block - 1, 1}, {block, 1},     {2 * block - 3, block},
        {3, 2 * block},   {end - 5, 100}, {0, end},       {block + 7, 0},
    };
    for (const Read& read : reads) {
        ASSERT_TRUE(file.seek(read.position));
        // `mid` clips at the end just as the read must: 100 bytes asked for at end - 5 give 5, and
        // the position then stands at the end.
        const QByteArray expected = contents.mid(int(read.position), int(read.length));
        EXPECT_EQ(file.read(read.length), expected) << read.position << " " << read.length;
        EXPECT_EQ(file.pos(), read.position + expected.size());
    }
}

TEST_F(ReadAheadFileTest, ReadsAtAndPastTheEndGiveNothing) {
    ReadAheadFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Seeking past the end succeeds; it is the read that reports the end, with 0 rather than an
    // error.
    for (const qint64 position : {qint64(contents.size()), qint64(contents.size()) + 70000}) {
        ASSERT_TRUE(file.seek(position));
        char byte = 0;
        EXPECT_EQ(file.read(&byte, 1), 0) << position;
        EXPECT_TRUE(file.atEnd());
    }
}

TEST_F(ReadAheadFileTest, AFileCutShortWhileOpenEndsWhereItsBytesEnd) {
    ReadAheadFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QFile::resize(path(), block + 10));
    ASSERT_TRUE(file.seek(block));
    EXPECT_EQ(file.read(100), contents.mid(int(block), 10));
    // This position was inside the file at opening but now lies beyond its last byte. The read
    // gives -1 here, unlike the 0 at the end of an unchanged file.
    ASSERT_TRUE(file.seek(2 * block));
    char byte = 0;
    EXPECT_EQ(file.read(&byte, 1), -1);
}

TEST_F(ReadAheadFileTest, OpensOnlyAnExistingFileAndOnlyForReading) {
    EXPECT_FALSE(ReadAheadFile(dir.filePath("missing.zip")).open(QIODevice::ReadOnly));
    ReadAheadFile file(path());
    EXPECT_FALSE(file.open(QIODevice::ReadWrite));
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    // The refused modes above must leave the object closed and still usable for a proper open.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.write("x", 1), -1);
    file.close();
    EXPECT_FALSE(file.isOpen());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(8), contents.left(8));
}

} // namespace
