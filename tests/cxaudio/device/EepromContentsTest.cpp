/*
 * Checks saving, blanking and restoring a whole EEPROM through EepromContentsOperation. The tests
 * open a simulated chip with known contents, run an operation on a file in a temporary folder and
 * compare the EEPROM bytes afterwards. The operation relies on the detection and size found by the
 * configuration, so that comes first, or is set by hand in one test. A restore leaves the magic
 * byte for last, and the tests for a broken restore and for the number of verified chunks both
 * depend on that order.
 */
#include "cxaudio/eeprom/EepromContents.h"
#include "cxaudio/chip/ChipParameter.h"
#include "cxaudio/core/StatusCode.h"
#include "testsupport/conexant/ConfigurableChip.h"
#include "testsupport/conexant/EepromImage.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cxaudio;

namespace {

using Bytes = std::vector<std::uint8_t>;

// 4 KiB: 128 frames of EEPROM bytes for the whole of it.
constexpr std::uint8_t sizeCode4k = 4;

// A valid EEPROM whose other bytes follow from `seed` and their address.
Bytes patterned(std::uint8_t seed) {
    // Bytes 0 and 1, the magic byte and the size code, stay as the image made them, so the result
    // is still a valid EEPROM.
    Bytes bytes = EepromImage(sizeCode4k).bytes();
    // The sum wraps at 256. Address 2 gives 2 * 13 + 5 = 31 with seed 13 and 2 * 7 + 5 = 19 with
    // seed 7, so the two images can be told apart.
    for (std::size_t i = 2; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * seed + 5);
    return bytes;
}

class EepromContentsOperation : public ConfigurableChip {
protected:
    void SetUp() override {
        // The base sets up first. A folder that could not be created then ends the test before its
        // body runs.
        ConfigurableChip::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    QString path(const char* name) const { return QDir(folder.path()).filePath(name); }

    std::int32_t run(std::uint32_t operation, const QString& file) {
        // The wide string is a temporary that lives until the call returns, so the pointer is good
        // for the length of the operation.
        return device->EepromContentsOperation(operation, file.toStdWString().c_str());
    }

    static Bytes readFile(const QString& name) {
        QFile file(name);
        // A file that cannot be opened reads as empty, which then fails the comparison with the
        // expected bytes.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        return Bytes(bytes.begin(), bytes.end());
    }

    static void writeFile(const QString& name, const Bytes& bytes) {
        QFile file(name);
        // A failure here leaves this function but not the test that called it. The file is closed,
        // and its bytes flushed, when the QFile goes out of scope.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    bool errorLogged(const std::string& text) const { return errorLines(text) > 0; }

    // Counts the matching lines, so a test can also see that an error was logged just once.
    std::size_t errorLines(const std::string& text) const {
        return std::count_if(
            errorSink.lines.begin(), errorSink.lines.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    QTemporaryDir folder;
};

TEST_F(EepromContentsOperation, SaveBlankAndRestoreGiveTheSameEepromBack) {
    const Bytes original = patterned(13);
    openConfigured(original);
    const QString image = path("eeprom.bin");

    ASSERT_EQ(run(EepromSaveToFile, image), StatusOk);
    EXPECT_EQ(readFile(image), original);

    // Blanking needs no file. It also wipes the magic byte and the size code, yet the restore
    // below works without another configuration.
    ASSERT_EQ(device->EepromContentsOperation(EepromBlank, nullptr), StatusOk);
    EXPECT_EQ(eeprom(), Bytes(original.size(), 0xFF));

    ASSERT_EQ(run(EepromRestoreFromFile, image), StatusOk);
    EXPECT_EQ(eeprom(), original);
    EXPECT_TRUE(errorSink.lines.empty());
}

TEST_F(EepromContentsOperation, RestoreFromAFileOneByteShortWritesNothing) {
    const Bytes original = patterned(13);
    openConfigured(original);
    Bytes shortImage = patterned(7);
    // Leaves 4095 of 4096 bytes. The sizes must match exactly, and the check comes before the
    // first write, so even the magic byte is kept.
    shortImage.pop_back();
    writeFile(path("short.bin"), shortImage);

    EXPECT_EQ(run(EepromRestoreFromFile, path("short.bin")), StatusInvalidOperation);

    EXPECT_TRUE(errorLogged("File size doesn't match EEPROM size: 0xFFF (4095) -> 0x1000 (4096)"));
    EXPECT_EQ(eeprom(), original);
}

TEST_F(EepromContentsOperation, RestoreStoppedHalfWayLeavesTheEepromInvalid) {
    const Bytes original = patterned(13);
    // The configuration takes a few reports, the restore more than 200: the device leaves the
    // bus in the middle of the restore.
    openConfigured(original, [](sim::DeviceSetup& setup) { setup.unplugAfterReports = 100; });
    writeFile(path("eeprom.bin"), patterned(7));

    EXPECT_NE(run(EepromRestoreFromFile, path("eeprom.bin")), StatusOk);

    const Bytes after = eeprom();
    ASSERT_EQ(after.size(), original.size());
    // The magic byte is cleared at the start of the restore and written again at its end, so an
    // EEPROM left half written does not count as valid.
    EXPECT_EQ(after[0], 0xFF);
    EXPECT_NE(after, patterned(7));
}

TEST_F(EepromContentsOperation, ReadsBackEveryFrameItWrites) {
    openConfigured(patterned(13));
    writeFile(path("eeprom.bin"), patterned(7));
    std::uint32_t verifiedChunks = 0;
    // The lambda captures nothing, so that it can be passed as a plain function pointer, and the
    // counter travels through the context. It returns 0 on each call and the restore runs to its
    // end.
    device->SetTransferCallback(&verifiedChunks,
                                [](void* context, std::uint32_t, CxTransferResult* result) {
                                    *static_cast<std::uint32_t*>(context) += result->verified;
                                    return 0;
                                });

    ASSERT_EQ(run(EepromRestoreFromFile, path("eeprom.bin")), StatusOk);

    // 128 frames of the image, then the magic byte alone.
    EXPECT_EQ(verifiedChunks, 129u);
    EXPECT_EQ(eeprom(), patterned(7));
}

TEST_F(EepromContentsOperation, ReadBackThatDiffersFailsTheWrite) {
    // The first read brings a report of zeros that the chip never sent, in place of its answer
    // to the first frame's read-back.
    open(QJsonObject{{"0", QJsonObject{{"size", 4096}}}, {"1", QJsonObject{{"fill", 0}}}},
         cx2070xChip, [](sim::DeviceSetup& setup) {
             setup.faults.push_back(
                 {sim::Fault::Effect::Unexpected, sim::RequestKind::Read, 31, 1, 5});
         });
    // Configured by hand: the configuration's own reads would meet that report first.
    device->SetChipParameter(ParamEepromDetected, 1);
    // Without both values the operation would be refused before its first write, as the cases for
    // no EEPROM and for an unknown size show below.
    device->SetEepromSize(4096);

    // Blanking writes 0xFF and the read-back brings zeros. One wrong read-back is enough to fail
    // the whole operation.
    EXPECT_EQ(device->EepromContentsOperation(EepromBlank, nullptr), StatusVerificationFailed);

    EXPECT_EQ(errorLines("EepromContentsOperation: Verification failed: 0x20 (32)"), 1u);
}

// None passes a null pointer. Missing names a file that is not in the temporary folder, for a
// restore. InMissingFolder names a folder that does not exist, so that a save cannot create its
// file.
enum class File { None, Missing, InMissingFolder };

struct FailureCase {
    const char* name;
    // EEPROM bytes 0 and 1.
    const char* header;
    std::uint32_t operation;
    File file;
    std::int32_t status;
    const char* errorLine;
};

// The unknown operation also comes without a file but gives its own status, so the missing file is
// an error just for saving and restoring. Size code 0x18 = 24 makes the size 0, while the bytes 12
// 07 leave it unknown, and the two give different errors.
const FailureCase failureCases[] = {
    {"SaveWithoutFile", "4C07", EepromSaveToFile, File::None, StatusInvalidParameter,
     "EepromContentsOperation: No EEPROM image file is specified"},
    {"RestoreWithoutFile", "4C07", EepromRestoreFromFile, File::None, StatusInvalidParameter,
     "EepromContentsOperation: No EEPROM image file is specified"},
    {"UnknownOperation", "4C07", 4, File::None, StatusInvalidOperation,
     "EepromContentsOperation: Unknown operation"},
    {"NoEeprom", "FF00", EepromBlank, File::None, StatusEepromNotDetected,
     "EepromContentsOperation: No EEPROM detected or EEPROM is disabled"},
    {"EepromOfUnknownSize", "1207", EepromBlank, File::None, StatusEepromSizeUnknown,
     "EepromContentsOperation: EEPROM size is unknown"},
    {"EepromOfNoSize", "4C18", EepromBlank, File::None, StatusZeroBufferSize,
     "INTERNAL ERROR: buffer size is zero"},
    {"RestoreFromAMissingFile", "4C07", EepromRestoreFromFile, File::Missing, StatusFileOpenError,
     "EepromContentsOperation: Failed to open file"},
    {"SaveIntoAMissingFolder", "4C07", EepromSaveToFile, File::InMissingFolder, StatusFileOpenError,
     "EepromContentsOperation: Failed to open file"},
};

class EepromContentsFailure : public EepromContentsOperation,
                              public testing::WithParamInterface<FailureCase> {};

TEST_P(EepromContentsFailure, IsLoggedAndChangesNothing) {
    const FailureCase& tested = GetParam();
    open(tested.header, {{"0x1293", "07"}});
    ASSERT_EQ(device->AutoConfigure(), StatusOk);
    // Read after the configuration, so the comparison at the end covers the operation alone.
    const Bytes before = eeprom();
    // Kept in a variable because the call below takes a pointer into it. For File::None it stays
    // empty and a null pointer is passed instead.
    const std::wstring file = tested.file == File::Missing ? path("missing.bin").toStdWString()
                              : tested.file == File::InMissingFolder
                                  ? path("missing/eeprom.bin").toStdWString()
                                  : std::wstring();

    EXPECT_EQ(device->EepromContentsOperation(tested.operation,
                                              tested.file == File::None ? nullptr : file.c_str()),
              tested.status);

    // Exactly one line: the failure must be logged, and not a second time on the way out.
    EXPECT_EQ(errorLines(tested.errorLine), 1u) << tested.errorLine;
    EXPECT_EQ(eeprom(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, EepromContentsFailure, testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
