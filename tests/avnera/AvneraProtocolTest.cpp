/*
 * Checks the Avnera requests byte by byte, and the handling of the answers, against a device that
 * exists only in memory. RecordingDevice keeps what a protocol function writes and hands back a
 * prepared response in a future that is ready at once, so no test needs an event loop. Tables
 * supply the cases for request frames, chip ID answers and chip parameter addresses. For the last
 * two, LogRecorder takes over Qt's message handler, as the exact log lines are part of the
 * expected result.
 */
#include "avnera/AvneraProtocol.h"
#include "hid/FeatureReportDevice.h"
#include "hid/Promise.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace avnera;
using namespace hid;

using Bytes = std::vector<std::uint8_t>;

// Records every feature report written and answers feature reads with a set response, each
// behind the report ID at byte 0.
class RecordingDevice : public FeatureReportDevice {
public:
    // -1: no feature reports.
    explicit RecordingDevice(int featureLength = 263)
        : featureLength(featureLength) {}

    struct Report {
        std::uint8_t reportId;
        Bytes bytes;
    };
    std::vector<Report> written;
    Bytes response;
    bool readSucceeds = true;

    Buffer featureReportBuffer() override {
        if (featureLength < 0)
            return nullptr;
        // A new buffer for each call, filled with zeros. Its length includes the report ID, so the
        // default of 263 leaves 262 bytes for the frame.
        return std::make_shared<Bytes>(std::size_t(featureLength));
    }
    OpFuture setFeature(std::uint8_t reportId, Buffer report) override {
        // Byte 0 is the place of the report ID and is left out, so a recorded report starts with
        // the first byte of the frame.
        written.push_back({reportId, Bytes(report->begin() + 1, report->end())});
        return hidutil::make_ready_future(
            AsyncOpResult{true, std::int32_t(report->size()), report, reportId, 0});
    }
    OpFuture getFeature(std::uint8_t reportId, Buffer report) override {
        (*report)[0] = reportId;
        // Cut to the room behind the report ID. The copy is made even when readSucceeds is false:
        // the caller then has plausible data in its buffer and must go by the result.
        std::copy_n(response.begin(), std::min(response.size(), report->size() - 1),
                    report->begin() + 1);
        return hidutil::make_ready_future(AsyncOpResult{
            readSucceeds, readSucceeds ? std::int32_t(report->size()) : -1, report, reportId, 0});
    }

private:
    int featureLength;
};

// The log lines written while it exists.
class LogRecorder {
public:
    // A Qt message handler is a plain function with no object to write to, hence the static list.
    // It is cleared here to keep out an earlier test's lines, so a second recorder would also
    // clear the first one's.
    LogRecorder() {
        lines().clear();
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                lines().push_back(text.toStdString());
            });
    }
    ~LogRecorder() { qInstallMessageHandler(previous); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> recorded;
        return recorded;
    }

private:
    QtMessageHandler previous;
};

struct FrameCase {
    const char* name;
    std::function<bool(FeatureReportDevice&)> send;
    std::uint8_t reportId;
    Bytes frame;
};

class RequestFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrames, AreSentAsTheseExactBytes) {
    const auto device = std::make_shared<RecordingDevice>();
    EXPECT_TRUE(GetParam().send(*device));
    ASSERT_FALSE(device->written.empty());
    EXPECT_EQ(device->written[0].reportId, GetParam().reportId);
    const Bytes& sent = device->written[0].bytes;
    ASSERT_EQ(sent.size(), 262u);
    // The report has its full length whatever the request, so its start is held against the frame.
    // The size check above keeps this range inside the report.
    const Bytes start(sent.begin(), sent.begin() + long(GetParam().frame.size()));
    EXPECT_EQ(start, GetParam().frame);
}

const Bytes sevenBytes{1, 2, 3, 4, 5, 6, 7};
const Bytes threeBytes{0xAA, 0xBB, 0xCC};

// In the 0xFF frames the first byte counts the bytes after it: 0x0A in the 11 bytes of a one-byte
// write, 0x10 in the 17 of a seven-byte write. The address of a write goes low byte first, 0xF0E2
// as E2 F0. The reads accept 0 too, because no response is set and the request is what counts.
INSTANTIATE_TEST_SUITE_P(
    Protocol, RequestFrames,
    testing::Values(
        FrameCase{"ChipIdRead",
                  [](FeatureReportDevice& d) { return readChipId(d) >= 0; },
                  0xFF,
                  {0x0A, 0x00, 0xFD, 0x04, 0x00, 0x00, 0x05, 0x81, 0x04, 0xF0, 0x01}},
        FrameCase{"RevisionRead",
                  [](FeatureReportDevice& d) { return readChipRevision(d) >= 0; },
                  0xFF,
                  {0x0A, 0x00, 0xFD, 0x04, 0x00, 0x00, 0x05, 0x81, 0x02, 0xF0, 0x01}},
        FrameCase{"OneByteWrite",
                  [](FeatureReportDevice& d) { return writeMemory(d, 0xF0E2, Bytes{0x0A}); },
                  0xFF,
                  {0x0A, 0x00, 0xFF, 0x04, 0x00, 0x00, 0x05, 0x00, 0xE2, 0xF0, 0x0A}},
        FrameCase{
            "SevenByteWrite",
            [](FeatureReportDevice& d) { return writeMemory(d, 0xC44A, sevenBytes); },
            0xFF,
            {0x10, 0x00, 0xFF, 0x04, 0x00, 0x00, 0x0B, 0x00, 0x4A, 0xC4, 1, 2, 3, 4, 5, 6, 7}},
        FrameCase{"Commit",
                  [](FeatureReportDevice& d) { return sendCommit(d); },
                  0xFF,
                  {0x07, 0x00, 0xFF, 0x04, 0x00, 0x00, 0x02, 0x03}},
        FrameCase{"Erase",
                  [](FeatureReportDevice& d) { return sendErase(d); },
                  0xFF,
                  {0x0A, 0x00, 0xFF, 0x04, 0x00, 0x00, 0x05, 0x0C, 0x00, 0x00, 0x00}},
        FrameCase{
            "ExitRunningApplications",
            [](FeatureReportDevice& d) { return sendShortCommand(d, exitRunningApplicationsCode); },
            0xFF,
            {0x02, 0x00, 0x0A}},
        FrameCase{"EmptyDataPacket",
                  [](FeatureReportDevice& d) { return sendDataPacket(d, 0x0F00, {}); },
                  0xE4,
                  {0x00, 0x0F, 0x00, 0x00, 0x00, 0x01}},
        FrameCase{"DataPacket",
                  [](FeatureReportDevice& d) { return sendDataPacket(d, 0x0100, threeBytes); },
                  0xE4,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(AvneraProtocol, RequestsThatCannotBeFramedAreRefusedWithoutWriting) {
    const auto device = std::make_shared<RecordingDevice>();
    // Refused for its count of three bytes, not for its length: the seven-byte write, which is
    // longer, fits the same report.
    EXPECT_FALSE(writeMemory(*device, 0x1000, threeBytes));
    // A report has 262 bytes behind its ID and the packet's header takes 6 of them. That leaves
    // 256 for data, so 257 is one too many.
    EXPECT_FALSE(sendDataPacket(*device, 0, Bytes(257)));
    // Of the 17 bytes, 16 are left behind the report ID. Seven data bytes make a frame of 17 and
    // do not fit; four make one of 14 and do.
    const auto shortReports = std::make_shared<RecordingDevice>(17);
    EXPECT_FALSE(writeMemory(*shortReports, 0x1000, sevenBytes));
    EXPECT_TRUE(writeMemory(*shortReports, 0x1000, Bytes{1, 2, 3, 4}));
    const auto noCapabilities = std::make_shared<RecordingDevice>(-1);
    EXPECT_FALSE(sendCommit(*noCapabilities));
    EXPECT_TRUE(device->written.empty());
    EXPECT_EQ(shortReports->written.size(), 1u);
}

struct ChipIdCase {
    const char* name;
    bool readSucceeds;
    Bytes response;
    int chipId;
    std::vector<std::string> log;
};

class ChipIdentification : public testing::TestWithParam<ChipIdCase> {};

// A register answer without its report ID, which getFeature puts in front: status in byte 0, value
// in byte 10, zeros between.
Bytes response(std::uint8_t status, std::uint8_t value) {
    Bytes bytes(11);
    bytes[0] = status;
    bytes[10] = value;
    return bytes;
}

TEST_P(ChipIdentification, ReadsTheChipIdRegister) {
    const ChipIdCase& c = GetParam();
    const auto device = std::make_shared<RecordingDevice>();
    device->readSucceeds = c.readSucceeds;
    device->response = c.response;
    LogRecorder log;
    EXPECT_EQ(readChipId(*device), c.chipId);
    EXPECT_EQ(LogRecorder::lines(), c.log);
}

// NoData and ReadFails carry the known ID 12, which must not be used: the status 1 or the failed
// read decides, and the result is 0. Status 0x40 is accepted like 0. An ID that is read but not
// known, here 14, also gives 0.
INSTANTIATE_TEST_SUITE_P(
    Responses, ChipIdentification,
    testing::Values(
        ChipIdCase{"AV6x01", true, response(0, 12), 12, {"VMI AV6x01 identified"}},
        ChipIdCase{"AV6x02", true, response(0x40, 13), 13, {"VMI AV6x02 identified"}},
        ChipIdCase{"Unknown",
                   true,
                   response(0, 14),
                   0,
                   {"Chip ID register does not match USB enumeration PID (Product ID number)"}},
        ChipIdCase{"NoData",
                   true,
                   response(1, 12),
                   0,
                   {"Error getting chip type: Device reported no data to send.",
                    "Failed trying obtain chip ID"}},
        ChipIdCase{"ReadFails", false, response(0, 12), 0, {"Failed trying obtain chip ID"}}),
    [](const testing::TestParamInfo<ChipIdCase>& info) { return info.param.name; });

struct LookupCase {
    int chipId;
    int revision;
    bool found;
    std::uint16_t parameterBlock;
    std::uint16_t downloadBuffer;
    std::vector<std::string> log;
};

class ChipParameterLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(ChipParameterLookup, FindsTheAddressesOfKnownChips) {
    const LookupCase& c = GetParam();
    // No case finds these two values, so they show that a failed lookup leaves both outputs as
    // they were.
    std::uint16_t parameterBlock = 0x1111;
    std::uint16_t downloadBuffer = 0x2222;
    LogRecorder log;
    EXPECT_EQ(lookupChipParameters(c.chipId, c.revision, parameterBlock, downloadBuffer), c.found);
    EXPECT_EQ(parameterBlock, c.parameterBlock);
    EXPECT_EQ(downloadBuffer, c.downloadBuffer);
    EXPECT_EQ(LogRecorder::lines(), c.log);
}

// The addresses depend on chip and revision together: revision 2 is C0 and 3 is D0 on both chips,
// but at different places. An unknown revision of a known chip logs a line; the unknown chip 14
// fails silently.
INSTANTIATE_TEST_SUITE_P(
    Table, ChipParameterLookup,
    testing::Values(LookupCase{12, 2, true, 0xC44A, 0xC764, {"C0 VMI found"}},
                    LookupCase{12, 3, true, 0xC42D, 0xD312, {"D0 VMI found"}},
                    LookupCase{13, 2, true, 0xC451, 0xC771, {"C0 VMI found"}},
                    LookupCase{13, 3, true, 0xB53A, 0xBB5C, {"D0 VMI found"}},
                    LookupCase{12, 1, false, 0x1111, 0x2222, {"Unsupported AV6xx1 chip version"}},
                    LookupCase{13, 4, false, 0x1111, 0x2222, {"Unsupported AV6xx2 chip version"}},
                    LookupCase{14, 2, false, 0x1111, 0x2222, {}}));

} // namespace
