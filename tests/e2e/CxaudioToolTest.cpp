/*
 * Runs the cxaudio-tool program as a separate process against simulated Conexant devices and
 * checks its exit code, its printed text and what the devices' memories hold afterwards. A test
 * adds devices to the fixture's machine, puts its input files in a temporary folder and calls run,
 * which stores the machine as a scenario file and passes its path in an environment variable. The
 * end state comes back through a second file in that folder, which finalState and eeprom read.
 * That file describes only the latest run, so checks on a run's devices must come before the next
 * run.
 */
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/MachineBuilder.h"
#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/sfs-image/ImageFileWriter.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::ConexantChipSetup;

constexpr std::uint32_t eepromSize = 0x10000;

// A CX2070x whose 64 KiB EEPROM is valid (magic 0x4C, size code 8) and holds `blocks`.
ConexantChipSetup cx2070xWith(std::vector<testsupport::MemorySetup::Block> blocks = {}) {
    ConexantChipSetup chip;
    chip.kind = "cx2070x";
    // The two header bytes at address 0 go in ahead of the caller's blocks, so a test lists only
    // the contents it cares about.
    blocks.insert(blocks.begin(), {0, {0x4C, 0x08}});
    chip.memories[0] = {.size = eepromSize, .blocks = blocks};
    chip.memories[1] = {.fill = 0};
    return chip;
}

// From chip version 3 on, the library takes a 64 KiB EEPROM for one by its mirror above 64 KiB,
// so that the image is the EEPROM's size.
ConexantChipSetup cx2070xVersion3(std::vector<testsupport::MemorySetup::Block> blocks) {
    ConexantChipSetup chip = cx2070xWith(std::move(blocks));
    chip.chipVersion = 3;
    return chip;
}

// The exit code starts at -1, a value no test here expects, so an unfilled result can't pass for a
// real one.
struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the real cxaudio-tool on a simulated PC, as a lab bench would, and reads what the machine
// looked like when the tool ended.
class CxaudioTool : public testing::Test {
protected:
    // The scenario is written anew from `machine` on each call, so a test can change or replace a
    // device between two runs. What one run did to a chip carries over only if the test puts it
    // into `machine` itself.
    ToolRun run(const QStringList& arguments) {
        const QString scenario = folder.filePath(QStringLiteral("machine.json"));
        EXPECT_TRUE(machine.writeScenario(scenario));
        // Without this, a tool that ended before writing its state would leave the previous run's
        // file to be read as its own.
        QFile::remove(folder.filePath(QStringLiteral("state.json")));
        QProcess tool;
        // The given environment replaces the inherited one entirely, so it starts as a copy of the
        // system's and gains one variable.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SONOFLASH_MACHINE"), scenario);
        tool.setProcessEnvironment(environment);
        tool.start(CXAUDIO_TOOL_EXECUTABLE, arguments);
        // Waits up to one minute. EXPECT is used because GoogleTest's ASSERT macros return without
        // a value and so can't be used in a function that returns one.
        EXPECT_TRUE(tool.waitForFinished(60000));
        return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
                QString::fromLocal8Bit(tool.readAllStandardError())};
    }

    // Reads the file again on each call, so the result belongs to the latest run.
    testsupport::FinalState finalState() const {
        return testsupport::FinalState::read(folder.filePath(QStringLiteral("state.json")));
    }

    // Memory 0 is the one that cx2070xWith sets up as the EEPROM.
    QByteArray eeprom(const QString& device) const {
        return finalState().conexantMemory(device, 0);
    }

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder;
    // Fast enough for the chips' pauses, slow enough that a busy machine meets the library's
    // time limits.
    testsupport::MachineBuilder machine{100};

    // The bare file name must match the one that run deletes and finalState opens in the temporary
    // folder.
    void SetUp() override { machine.settings().stateFile = "state.json"; }
};

// The bytes of a counting pattern.
Bytes countingBytes(std::size_t count, std::uint8_t first) {
    Bytes bytes(count);
    // Values wrap at 256: with `first` 7, index 248 holds 255 and index 249 holds 0.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// Copies the bytes, so that they can be compared directly with the QByteArray read from a device.
QByteArray bytesOf(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())};
}

TEST_F(CxaudioTool, ListsEveryConexantDeviceAndPassesOverOthers) {
    ConexantChipSetup headset = cx2070xVersion3({});
    headset.firmwareVersion = "04.0A.00.21";
    machine.add(testsupport::conexantDevice("headset", headset));
    ConexantChipSetup speaker;
    speaker.kind = "cx2076x";
    machine.add(
        testsupport::conexantDevice("speaker", speaker, testsupport::orvaneVendorId, 0x0A50));
    // This device shares the speaker's vendor ID, so the listing can't leave it out by vendor
    // alone.
    machine.add(testsupport::avneraDevice("dongle", testsupport::orvaneVendorId, 0x0A60));

    const ToolRun list = run({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    EXPECT_TRUE(list.output.contains("3f2a:0a4f CxAudioHidDev2070x CX20700-21Z chip version "))
        << list.output.toStdString();
    EXPECT_TRUE(list.output.contains(" firmware 04.0A.00.21\n")) << list.output.toStdString();
    EXPECT_TRUE(list.output.contains("3f2a:0a50 CxAudioHidDev2076x CX20760 chip version"))
        << list.output.toStdString();
    EXPECT_FALSE(list.output.contains("0a60"));
    EXPECT_TRUE(list.output.endsWith("2 Conexant device(s) found\n"));
}

TEST_F(CxaudioTool, ShowsWhatAnS37PatchFileHolds) {
    S37LayoutBlock layout;
    layout.vendorId = 0x3F2A;
    layout.productId = 0x0A4F;
    layout.revisionId = 0x0102;
    S37PatchBuilder patch;
    // The data covers 100 bytes from 0x800, so its last byte is at 0x800 + 99 = 0x863, the highest
    // address expected below.
    patch.recordBytes(32).firmware(1, 5).layout(layout).data(0x800, countingBytes(100, 0));
    ASSERT_TRUE(patch.write(path("firmware.s37").toStdString()));

    // No device was added to the machine: "info" has to work from the file alone.
    const ToolRun info = run({"info", path("firmware.s37")});
    EXPECT_EQ(info.exitCode, 0) << info.errors.toStdString();
    for (const char* line :
         {"S37 patch file", "highest address: 0x00000863", "firmware version: 1.5",
          "layout: version 1, signature 'S'", "IDs: vendor 3f2a, product 0a4f, revision 0102"})
        EXPECT_TRUE(info.output.contains(line)) << line << " in\n" << info.output.toStdString();
}

TEST_F(CxaudioTool, ShowsAnSfsImagesRecord) {
    SfsImageOptions options;
    options.partitions = 2;
    ASSERT_TRUE(
        writeImageFile(path("image.sfs").toStdString(), buildStandardSfsImage(options).bytes));

    const ToolRun info = run({"info", path("image.sfs")});
    EXPECT_EQ(info.exitCode, 0) << info.errors.toStdString();
    for (const char* line : {"SFS image", "layout: reno", "version: 0x00030000", "partitions: 2",
                             "partition 0:", "partition 1:"})
        EXPECT_TRUE(info.output.contains(line)) << line << " in\n" << info.output.toStdString();
}

// Every byte of the EEPROM is checked: what the file holds, and nothing else changed.
TEST_F(CxaudioTool, PatchesACx2070xEepromByteForByte) {
    machine.add(testsupport::conexantDevice("headset", cx2070xWith()));
    S37LayoutBlock layout;
    layout.vendorId = 0x3F2A;
    layout.productId = 0x0A4F;
    const Bytes code = countingBytes(4096, 7);
    S37PatchBuilder firmware;
    firmware.recordBytes(32).firmware(1, 5).layout(layout).data(0x800, code);
    ASSERT_TRUE(firmware.write(path("firmware.s37").toStdString()));

    const ToolRun patch = run({"patch", path("firmware.s37")});
    EXPECT_EQ(patch.exitCode, 0) << patch.errors.toStdString();
    EXPECT_TRUE(patch.output.contains("patch: done"));

    // Starts from all 0xFF, so a byte that none of the steps below sets is expected to be erased.
    // A stray write anywhere in the 64 KiB makes the comparison fail.
    Bytes expected(eepromSize, 0xFF);
    const char header[] = "\x4c\x08(C) CONEXANT";
    // sizeof counts the string's closing zero, so 15 bytes are copied: two header bytes, twelve
    // characters of text and a zero at offset 14. The device started with only the first two of
    // them.
    std::copy(header, header + sizeof header, expected.begin());
    const Bytes layoutBytes = S37PatchBuilder::layoutBytes(layout);
    std::copy(layoutBytes.begin(), layoutBytes.end(), expected.begin() + 32);
    // Version 1.5 is held with the minor number first: 5 at 1041, then 1 at 1042.
    expected[1041] = 5;
    expected[1042] = 1;
    std::copy(code.begin(), code.end(), expected.begin() + 0x800);
    EXPECT_EQ(eeprom("headset"), bytesOf(expected));
    EXPECT_TRUE(finalState().violations("headset").isEmpty());
}

TEST_F(CxaudioTool, SavesBlanksAndRestoresTheEeprom) {
    const Bytes contents = countingBytes(300, 1);
    machine.add(testsupport::conexantDevice("headset", cx2070xVersion3({{0x100, contents}})));
    ASSERT_EQ(run({"eeprom", "save", path("eeprom.bin")}).exitCode, 0);
    QFile saved(path("eeprom.bin"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray image = saved.readAll();
    // The end state still comes from the save run here, so the file is compared with the whole
    // EEPROM as that run left it.
    EXPECT_EQ(image, eeprom("headset"));
    EXPECT_EQ(image.mid(0x100, 300), bytesOf(contents));

    ASSERT_EQ(run({"eeprom", "blank"}).exitCode, 0);
    // The header bytes at address 0 must be gone too, not just the contents at 0x100.
    EXPECT_EQ(eeprom("headset"), QByteArray(eepromSize, '\xff'));

    // Another headset, whose EEPROM holds something else, takes the saved image.
    machine.device("headset") =
        testsupport::conexantDevice("headset", cx2070xVersion3({{0x180, {9, 9}}}));
    // The two 9s at 0x180 lie inside the saved range 0x100 to 0x22B, where the image holds 129 and
    // 130. The restore therefore has to replace data that differs, not just fill erased bytes.
    const ToolRun restore = run({"eeprom", "restore", path("eeprom.bin")});
    EXPECT_EQ(restore.exitCode, 0) << restore.errors.toStdString();
    EXPECT_EQ(eeprom("headset"), image);
    EXPECT_TRUE(finalState().violations("headset").isEmpty());
}

constexpr std::size_t sfsBlock = 4096;

// Whether `flash` holds `image`'s block `block` at its block `at`.
bool holdsBlock(const Bytes& flash, std::size_t at, const Bytes& image, std::size_t block) {
    // Only `flash` is checked for length, and the check comes first so that nothing is read past
    // its end: with 8192 bytes, `at` may be 0 or 1, and 2 gives false. The caller must make sure
    // that `image` has the block asked for.
    return (at + 1) * sfsBlock <= flash.size() &&
           std::equal(image.begin() + std::ptrdiff_t(block * sfsBlock),
                      image.begin() + std::ptrdiff_t((block + 1) * sfsBlock),
                      flash.begin() + std::ptrdiff_t(at * sfsBlock));
}

TEST_F(CxaudioTool, UpgradesACx20805sFlashFromAnSfsImage) {
    machine.add(testsupport::cx20805Device("headset"));
    const SfsBuiltImage built = buildStandardSfsImage({.partitions = 1});
    const Bytes& image = built.bytes;
    ASSERT_TRUE(writeImageFile(path("image.sfs").toStdString(), image));

    const ToolRun upgrade = run({"sfs-upgrade", path("image.sfs")});
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.errors.toStdString();
    EXPECT_TRUE(upgrade.output.contains("sfs-upgrade: done"));

    // The partition goes in place with its padding's first block, the rest of the padding is
    // not written, the protected files are left as the flash has them, and the END block goes
    // past the partition.
    const Bytes flash = finalState().flash("headset");
    const SfsPlacement padding = built.partitions[0].padding;
    // With a single padding block the loop over the unwritten padding would have no rounds and
    // would prove nothing.
    ASSERT_GT(padding.count, 1);
    // The bound is inclusive because the padding's first block is written along with the
    // partition.
    for (std::size_t block = 0; block <= padding.first; ++block)
        EXPECT_TRUE(holdsBlock(flash, block, image, block)) << "block " << block;
    const Bytes erased(sfsBlock, 0xFF);
    for (std::size_t block = padding.first + 1; block < padding.first + padding.count; ++block)
        EXPECT_TRUE(holdsBlock(flash, block, erased, 0)) << "padding block " << block;
    // Confirms that the image ends with its protected blocks and then one END block, which the
    // next line relies on. In an image of 100 blocks whose first protected block is 90, blocks 90
    // to 98 are protected, which makes 9, and block 99 is END.
    ASSERT_EQ(built.protectedBlocks, image.size() / sfsBlock - built.firstProtectedBlock - 1);
    const std::size_t endBlock = image.size() / sfsBlock - 1;
    bool endFound = false;
    // The END block may be at any block after the padding; the search does not fix its place.
    for (std::size_t at = padding.first + padding.count; at < flash.size() / sfsBlock; ++at)
        endFound = endFound || holdsBlock(flash, at, image, endBlock);
    EXPECT_TRUE(endFound);
    EXPECT_TRUE(finalState().violations("headset").isEmpty());
}

// An upgrade cut short leaves the header it invalidated first with a temporary tag: the flash
// then holds no file system, and the upgrade must still take it, or the set could never be
// mended.
TEST_F(CxaudioTool, RetriesAnUpgradeCutShortOverTheHeaderItLeftInvalid) {
    machine.add(testsupport::cx20805Device("headset", {{"unplugAfterCommands", 800}}));
    const SfsBuiltImage built = buildStandardSfsImage({.partitions = 1});
    const Bytes& image = built.bytes;
    ASSERT_TRUE(writeImageFile(path("image.sfs").toStdString(), image));
    ASSERT_EQ(run({"sfs-upgrade", path("image.sfs")}).exitCode, 1);
    // Taken before the retry, because the next run deletes the state file.
    const QJsonObject cutShort = finalState().chip("headset")["flash"].toObject();
    const Bytes left = finalState().flash("headset");
    // Makes sure the cut came at the intended stage. If the flash still began with "SFSE", the
    // retry would not meet an invalid header.
    ASSERT_NE(std::string(left.begin(), left.begin() + 4), "SFSE");

    // The new device starts with the flash as the cut left it, but without the unplug setting, so
    // the retry can run to its end.
    machine.device("headset") = testsupport::cx20805Device("headset", {{"flash", cutShort}});
    const ToolRun retry = run({"sfs-upgrade", path("image.sfs")});
    EXPECT_EQ(retry.exitCode, 0) << retry.errors.toStdString();
    const Bytes flash = finalState().flash("headset");
    for (std::size_t block = 0; block <= built.partitions[0].padding.first; ++block)
        EXPECT_TRUE(holdsBlock(flash, block, image, block)) << "block " << block;
    EXPECT_TRUE(finalState().violations("headset").isEmpty());
}

// One row of the failure table. `name` becomes part of the test's name, so it must be unique and
// made of letters and digits; `message` need only occur somewhere in the error output.
struct FailureCase {
    const char* name;
    bool withHeadset;
    QStringList arguments;
    int exitCode;
    const char* message;
};

// GoogleTest finds this function through the parameter's namespace and prints the case's name in
// place of the struct's raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

class CxaudioToolFailure : public CxaudioTool, public testing::WithParamInterface<FailureCase> {};

// Each failure says why on standard error and ends with its own code; the device is left as it
// was.
TEST_P(CxaudioToolFailure, SaysWhyAndEndsWithItsCode) {
    if (GetParam().withHeadset)
        machine.add(testsupport::conexantDevice("headset", cx2070xWith()));
    // The input files are written for each case, whichever it uses. The "absent" names in the
    // table are never created.
    S37PatchBuilder otherFamily;
    otherFamily.data(0x100, {1, 2, 3}).deviceSignature('5');
    ASSERT_TRUE(otherFamily.write(path("other-family.s37").toStdString()));
    // A record line behind a zero byte is no record: never skipped, always an error.
    std::string zeroByteLine = S37PatchBuilder().data(0x100, {1, 2, 3}).deviceSignature('2').text();
    zeroByteLine.insert(zeroByteLine.find("S3"), 1, '\0');
    QFile zeroBytePatch(path("zero-byte-line.s37"));
    ASSERT_TRUE(zeroBytePatch.open(QIODevice::WriteOnly));
    // The size is passed explicitly because the overload that takes only a pointer would stop at
    // the zero byte.
    zeroBytePatch.write(zeroByteLine.data(), qint64(zeroByteLine.size()));
    // Closing flushes the buffered data, which the tool's process must find in the file.
    zeroBytePatch.close();
    QFile notAnImage(path("not-an-image.bin"));
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("\x01\x02\x03");
    notAnImage.close();

    QStringList arguments;
    // The table is built before the temporary folder exists, so it marks file names with '@'.
    // "@absent.s37" becomes the path of absent.s37 in the folder, while "list" passes through
    // unchanged.
    for (const QString& argument : GetParam().arguments)
        arguments << (argument.startsWith('@') ? path(argument.mid(1).toLatin1()) : argument);
    const ToolRun failure = run(arguments);
    EXPECT_EQ(failure.exitCode, GetParam().exitCode);
    EXPECT_TRUE(failure.errors.contains(GetParam().message)) << failure.errors.toStdString();
    if (GetParam().withHeadset) {
        // An EEPROM that was blanked by mistake, as in the case with the wrong vendor ID, would
        // start with 0xFF here.
        EXPECT_EQ(eeprom("headset").left(2), QByteArray("\x4c\x08"));
    }
}

// Code 2 goes with bad options, unknown commands and missing files, code 1 with work that was
// begun and failed. "NoDevice" and "PatchForAnotherFamily" use the same patch file: without a
// headset the missing device is reported, with one the patch itself is refused.
INSTANTIATE_TEST_SUITE_P(
    , CxaudioToolFailure,
    testing::Values(
        FailureCase{"VendorIdNotHex",
                    true,
                    {"--vid", "3g2a", "list"},
                    2,
                    "--vid needs a hexadecimal number from 0 to ffff, got \"3g2a\""},
        FailureCase{"ProductIdTooLarge", true, {"--pid", "0x10000", "list"}, 2, "--pid needs"},
        FailureCase{"VendorIdWithoutValue", true, {"list", "--vid"}, 2, "--vid needs a value"},
        FailureCase{"UnknownCommand", true, {"flash"}, 2, "unknown command: flash"},
        FailureCase{"MissingPatchFile", true, {"patch", "@absent.s37"}, 2, "no such file"},
        FailureCase{
            "MissingRestoreFile", true, {"eeprom", "restore", "@absent.bin"}, 2, "no such file"},
        FailureCase{
            "NoDevice", false, {"patch", "@other-family.s37"}, 1, "patch: Device not found"},
        FailureCase{"NoDeviceWithTheseIds",
                    true,
                    {"--vid", "1234", "eeprom", "blank"},
                    1,
                    "eeprom: Device not found"},
        FailureCase{"PatchForAnotherFamily", true, {"patch", "@other-family.s37"}, 1, "patch: "},
        FailureCase{"PatchLineStartingWithAZeroByte",
                    true,
                    {"patch", "@zero-byte-line.s37"},
                    1,
                    "patch: Invalid patch file"},
        FailureCase{
            "NeitherPatchNorImage", false, {"info", "@not-an-image.bin"}, 1, "info: SFS image: "}),
    [](const auto& info) { return info.param.name; });

} // namespace
