/*
 * Checks how a firmware image is identified, working up from raw reads to the vendor's product ID.
 * AvneraImageBuilder assembles small images, an AudioFwFileReader gives bounded access to them,
 * and findRecords walks their chain of records. The version and PID tests then read the data
 * behind the records, with images that are cut short or hold a broken check byte to show where the
 * search must stop. The expected offsets rest on the layout constants below, so these must match
 * what the builder lays out.
 */
#include "avnera/ImageIdentification.h"
#include "avnera/AudioFwFileReader.h"
#include "testsupport/cases/CaseName.h"
#include "tools/avnera-package/AvneraImageBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr quint16 vendorId = 0x3F2A;
constexpr quint16 foreignVendorId = 0x1234;

// Five header bytes, then records of four header bytes and their data.
constexpr int firstRecord = 5;
// Holds only when the records before the wanted one have the same data size and no gap was set.
// For example, record(2, 3) is 5 + 2 * (4 + 3) = 19.
constexpr int record(int index, int dataSize) {
    return firstRecord + index * (4 + dataSize);
}

// Works on its own copy, so the caller's array keeps its full length. Cutting bytes this way
// leaves the record headers as they were, and they still announce the old sizes.
QByteArray withoutLast(QByteArray bytes, int count) {
    bytes.chop(count);
    return bytes;
}

struct ReadCase {
    const char* name;
    int offset;
    int length;
    QByteArray expected; // empty with ok false: the read fails
    bool ok;
};

class FileReader : public testing::TestWithParam<ReadCase> {};

TEST_P(FileReader, ReadsOnlyInsideTheImage) {
    const ReadCase& c = GetParam();
    const QByteArray image("0123456789");
    avnera::AudioFwFileReader reader(image);
    // The old content makes a failed read visible: the buffer must come back empty, not with what
    // it held before.
    QByteArray out("stale");
    EXPECT_EQ(reader.read(out, c.offset, c.length), c.ok);
    EXPECT_EQ(out, c.expected);
}

// The range end may equal the image size, so offset 10 with length 0 succeeds while offset 11
// fails even for no bytes. Only the low 16 bits of the length count: 0x10002 becomes 2 and reads
// "01".
INSTANTIATE_TEST_SUITE_P(Ranges, FileReader,
                         testing::Values(ReadCase{"Whole", 0, 10, "0123456789", true},
                                         ReadCase{"Middle", 3, 4, "3456", true},
                                         ReadCase{"NothingAtTheEnd", 10, 0, "", true},
                                         ReadCase{"OneBytePastTheEnd", 9, 2, "", false},
                                         ReadCase{"StartPastTheEnd", 11, 0, "", false},
                                         ReadCase{"NegativeOffset", -1, 2, "", false},
                                         ReadCase{"LengthIsSixteenBits", 0, 0x10002, "01", true}),
                         CaseName());

struct FindCase {
    const char* name;
    QByteArray image;
    QSet<quint8> wanted;
    std::vector<std::pair<quint8, int>> expected; // (header byte 0, record offset)
};

class FindRecords : public testing::TestWithParam<FindCase> {};

// The result follows the image, since a set has no order of its own. Header byte 0 is compared as
// it is stored, so a set top bit must survive in the returned header.
TEST_P(FindRecords, ListsTheFirstOfEachWantedIdInImageOrder) {
    const FindCase& c = GetParam();
    avnera::AudioFwFileReader reader(c.image);
    std::vector<std::pair<quint8, int>> found;
    for (const auto& [header, offset] : avnera::findRecords(reader, c.wanted)) {
        // Stops the test before header[0] could index an empty array.
        ASSERT_EQ(header.size(), 4);
        found.emplace_back(quint8(header[0]), offset);
    }
    EXPECT_EQ(found, c.expected);
}

// Three data bytes make each record seven bytes long, so neighbouring records start at 5, 12 and
// 19.
const QByteArray threeDataBytes("abc");

// In the first image 0x35 is at 5 and 0x0C at 19, and they come back in that order although the
// set names 0x0C first. A gap of 300 moves the first record to 5 + 300 = 305. ID 0x85 matches 5
// once bit seven is dropped. In the cut image 19 - 5 = 14 bytes remain, so the second header, due
// at 12, has only two of its four bytes and is not reported.
INSTANTIATE_TEST_SUITE_P(
    Images, FindRecords,
    testing::Values(
        FindCase{"ImageOrderNotWantedOrder",
                 AvneraImageBuilder()
                     .addRecord(0x35, threeDataBytes)
                     .addRecord(1, threeDataBytes)
                     .addRecord(0x0C, threeDataBytes)
                     .build(),
                 {0x0C, 0x35},
                 {{0x35, record(0, 3)}, {0x0C, record(2, 3)}}},
        FindCase{
            "EachIdOnce",
            AvneraImageBuilder().addRecord(5, threeDataBytes).addRecord(5, threeDataBytes).build(),
            {5},
            {{5, record(0, 3)}}},
        FindCase{"GapBeforeTheFirstRecord",
                 AvneraImageBuilder().setGap(300).addRecord(5, threeDataBytes).build(),
                 {5},
                 {{5, 305}}},
        FindCase{"BitSevenOfTheIdIsIgnored",
                 AvneraImageBuilder().addRecord(0x85, threeDataBytes).build(),
                 {5},
                 {{0x85, record(0, 3)}}},
        FindCase{"AWrongCheckByteEndsTheScan",
                 AvneraImageBuilder()
                     .addRecord(5, threeDataBytes)
                     .addRecord(1, threeDataBytes)
                     .breakCheckByte()
                     .addRecord(0x0C, threeDataBytes)
                     .build(),
                 {5, 0x0C},
                 {{5, record(0, 3)}}},
        FindCase{"ScanEndsAtTheImageEnd",
                 withoutLast(AvneraImageBuilder()
                                 .addRecord(1, threeDataBytes)
                                 .addRecord(5, threeDataBytes)
                                 .build(),
                             5),
                 {5},
                 {}},
        FindCase{"NoRoomForTheHeader", QByteArray("\x3B\x00\x00\x00", 4), {5}, {}}),
    CaseName());

struct VersionCase {
    const char* name;
    QByteArray image;
    QString version;
    // 1 for a host, 2 for a client, and 0 together with an empty version when no version could be
    // read.
    int role;
};

class VersionRecord : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRecord, GivesVersionTextAndRole) {
    const VersionCase& c = GetParam();
    avnera::AudioFwFileReader reader(c.image);
    const auto [version, role] = avnera::readVersionRecord(reader);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(role, c.role);
}

// The version record comes second, so the reader has to find it by its ID 5 and cannot just take
// the first record.
QByteArray versionImage(const QByteArray& recordData) {
    return AvneraImageBuilder().addRecord(1, threeDataBytes).addRecord(5, recordData).build(64);
}

// 0x2C is a comma: a record of 44 data bytes has one in its header.
const QByteArray dataOfLengthComma = QByteArray("2.0.1,Host,").leftJustified(0x2C, 'x');

// The text up to the first comma is the version, and the word after it gives the role without
// regard to case. Any other word, even an empty one, counts as a client, but without a comma there
// is neither version nor role. The comma search must start at the data: begun at the header, it
// would stop at the length byte 0x2C.
INSTANTIATE_TEST_SUITE_P(
    Records, VersionRecord,
    testing::Values(
        VersionCase{"Host", versionImage("1.2.3,host,extra"), "1.2.3", 1},
        VersionCase{"HostInCapitalsAtTheRecordEnd", versionImage("1.2.3,HOST"), "1.2.3", 1},
        VersionCase{"Client", versionImage("1.2.3,client"), "1.2.3", 2},
        VersionCase{"AnythingElseIsAClient", versionImage("1.2.3,"), "1.2.3", 2},
        VersionCase{"ACommaInTheRecordHeader", versionImage(dataOfLengthComma), "2.0.1", 1},
        VersionCase{"NoComma", versionImage("1.2.3 host"), "", 0},
        VersionCase{"NoVersionRecord", AvneraImageBuilder().addRecord(1, threeDataBytes).build(64),
                    "", 0},
        VersionCase{"RecordRunsPastTheImageEnd",
                    withoutLast(AvneraImageBuilder().addVersionRecord("1", "host").build(), 1), "",
                    0}),
    CaseName());

struct PidCase {
    const char* name;
    QByteArray image;
    quint16 pid;
};

class DetectPid : public testing::TestWithParam<PidCase> {};

TEST_P(DetectPid, FindsTheDeviceDescriptorOfTheVendor) {
    avnera::AudioFwFileReader reader(GetParam().image);
    EXPECT_EQ(avnera::detectPid(reader, vendorId), GetParam().pid);
}

// The version record in front makes the search pass over a record that holds no descriptors before
// it meets the tested one.
QByteArray descriptorImage(quint8 recordId, const QByteArray& recordData) {
    return AvneraImageBuilder()
        .addVersionRecord("1.0", "host")
        .addRecord(recordId, recordData)
        .build();
}

QByteArray table(const QList<QPair<quint8, QByteArray>>& entries) {
    return AvneraImageBuilder::descriptorRecordData(entries);
}

QByteArray device(quint16 vid, quint16 pid) {
    return AvneraImageBuilder::deviceDescriptor(vid, pid);
}

// Changes one byte of a copy, so the shared descriptor constants stay intact for the other cases.
// The index must lie inside the array.
QByteArray withByte(QByteArray bytes, int index, char value) {
    bytes[index] = value;
    return bytes;
}

// The two product IDs differ, so a search that took the wrong vendor's descriptor would show
// 0x0B00 and not merely fail.
const QByteArray ours = device(vendorId, 0x0A4F);
const QByteArray foreign = device(foreignVendorId, 0x0B00);
// Data offsets in a one-entry table: S at 0, the entry from 10, the descriptor from 16.
constexpr int sizeByte = 0;
// The byte after this one holds the descriptor type, which is 1 for a USB device descriptor; one
// case below sets it to 2.
constexpr int firstDescriptor = 16;

// A foreign vendor ends the search within its record but not in the image: a later record may
// still match, while a second device descriptor in the same table is not tried. In a USB device
// descriptor the product ID fills bytes 10 and 11, so the one cut to 11 bytes lacks its last byte.
// A table cut to 12 bytes ends two bytes into its first entry. A result of 0 stands for no match.
INSTANTIATE_TEST_SUITE_P(
    Images, DetectPid,
    testing::Values(
        PidCase{"Record0C", descriptorImage(0x0C, table({{1, ours}})), 0x0A4F},
        PidCase{"Record35", descriptorImage(0x35, table({{1, ours}})), 0x0A4F},
        PidCase{"Record0D", descriptorImage(0x0D, table({{1, ours}})), 0x0A4F},
        PidCase{"FirstRecordInImageOrder",
                AvneraImageBuilder()
                    .addDeviceDescriptorRecord(0x35, vendorId, 0x0001)
                    .addDeviceDescriptorRecord(0x0C, vendorId, 0x0002)
                    .build(),
                0x0001},
        PidCase{"AForeignRecordIsPassedOver",
                AvneraImageBuilder()
                    .addDeviceDescriptorRecord(0x0C, foreignVendorId, 0x0001)
                    .addDeviceDescriptorRecord(0x0D, vendorId, 0x0002)
                    .build(),
                0x0002},
        PidCase{"OtherKindsBeforeTheDeviceDescriptor",
                descriptorImage(0x0C, table({{2, foreign}, {3, foreign}, {1, ours}})), 0x0A4F},
        PidCase{"TheFirstDeviceDescriptorDecides",
                descriptorImage(0x0C, table({{1, foreign}, {1, ours}})), 0},
        PidCase{"SizeByteBelowFifteenMeansNoEntries",
                descriptorImage(0x0C, withByte(table({{1, ours}}), sizeByte, 14)), 0},
        PidCase{"NotADeviceDescriptor",
                descriptorImage(0x0C, withByte(table({{1, ours}}), firstDescriptor + 1, 2)), 0},
        PidCase{"DescriptorTooShortForTheIds", descriptorImage(0x0C, table({{1, ours.left(11)}})),
                0},
        PidCase{"DescriptorPastTheImageEnd",
                withoutLast(descriptorImage(0x0C, table({{1, ours}})), 1), 0},
        PidCase{"TablePastTheImageEnd", descriptorImage(0x0C, table({{1, ours}}).left(12)), 0},
        PidCase{"RecordBehindABrokenCheckByte",
                AvneraImageBuilder()
                    .addVersionRecord("1.0", "host")
                    .breakCheckByte()
                    .addDeviceDescriptorRecord(0x0C, vendorId, 0x0A4F)
                    .build(),
                0},
        PidCase{"NoDescriptorRecord", AvneraImageBuilder().addVersionRecord("1", "host").build(),
                0}),
    CaseName());

// Zero can also be a stored product ID, so the flag in the pair has to tell a match from a miss.
TEST(SearchPidInRecord, ReportsWhetherItFoundAPid) {
    const QByteArray image = AvneraImageBuilder()
                                 .addDeviceDescriptorRecord(0x0C, vendorId, 0)
                                 .addDeviceDescriptorRecord(0x0D, foreignVendorId, 0x0A4F)
                                 .build();
    avnera::AudioFwFileReader reader(image);
    // The records come back in image order, so index 0 is the vendor's own and index 1 the foreign
    // one.
    const QList<QPair<QByteArray, int>> records = avnera::findRecords(reader, {0x0C, 0x0D});
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(avnera::searchPidInRecord(reader, records[0].second, vendorId),
              qMakePair(quint16(0), true));
    EXPECT_EQ(avnera::searchPidInRecord(reader, records[1].second, vendorId),
              qMakePair(quint16(0), false));
    // An offset at the image end leaves no header to read, which must count as a miss.
    EXPECT_EQ(avnera::searchPidInRecord(reader, image.size(), vendorId),
              qMakePair(quint16(0), false));
}

} // namespace
