/*
 * Builds firmware packages and patch files in a temporary folder, loads them through
 * AudioFwController and checks which image, product ID and version each role then gets. The
 * controller is given its file format as a loader function: avnera::loadPackageImages for zip
 * packages of image texts, conexant::loadPatchFileEntry for S37 patch files. The test images carry
 * their own role and product ID, and the expectations follow these, not the entry names. Several
 * tests load more than once on the same controller, because a later load must leave nothing of an
 * earlier one behind.
 */
#include "firmware/AudioFwController.h"
#include "avnera/PackageImages.h"
#include "conexant/PatchFileEntry.h"
#include "testsupport/cases/CaseName.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"
#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>

namespace {

constexpr quint16 vendorId = 0x3F2A;
// AnEntryWithDamagedBytesIsUnusable searches a package for the text of this value's two bytes,
// 0x4F and then 0x0A, so a change here needs one there.
constexpr quint16 hostPid = 0x0A4F;
constexpr quint16 clientPid = 0x0A50;

QByteArray image(const QByteArray& role, quint16 pid, const QByteArray& version = "1.0.0",
                 quint16 vid = vendorId) {
    return AvneraImageBuilder()
        .addVersionRecord(version, role)
        .addDeviceDescriptorRecord(0x0C, vid, pid)
        .build(256);
}

QByteArray text(const QByteArray& image) {
    return hexImageText(image, {"test image"});
}

using Entries = QList<QPair<QString, QByteArray>>;

// These globals are initialised from top to bottom, so the images must stay above the entries and
// texts built from them.
const QByteArray hostImage = image("host", hostPid, "1.2.3");
const QByteArray clientImage = image("client", clientPid, "1.2.4");
const QPair<QString, QByteArray> hostEntry{"Host_v1.2.3_256B.ef", text(hostImage)};
const QPair<QString, QByteArray> clientEntry{"Client_v1.2.4_256B.ef", text(clientImage)};
// A complete image text with one more line that is no hex number ("g" is no hex digit): a bad last
// line spoils the whole image.
const QByteArray unusableText = text(hostImage) + "3g\r\n";

class Package : public testing::Test {
protected:
    // Each call writes a file of its own (package1.zip, package2.zip and so on), so a test can
    // load one package after another. Without compression the image texts stand in the zip as they
    // are, where a test can find and change them.
    QString write(const Entries& entries, bool compress = true) {
        const QString path = dir.filePath(QString("package%1.zip").arg(++count));
        EXPECT_TRUE(writeAvneraPackage(path, entries, compress));
        return path;
    }

    // The file is closed when the function returns, so its bytes are on disk before the caller
    // loads the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // An empty array stands for a role that has no image.
    void expectRoles(const QByteArray& hostData, const QByteArray& clientData) const {
        EXPECT_EQ(package.firmwareForRole(updater::DeviceRole::Host), hostData);
        EXPECT_EQ(package.firmwareForRole(updater::DeviceRole::Client), clientData);
    }

    // Declared before the controller and so destroyed after it: the files are there for as long as
    // the controller lives.
    QTemporaryDir dir;
    firmware::AudioFwController package{nullptr, vendorId, avnera::loadPackageImages};
    int count = 0;
};

// `host` and `client` are checked even where `loads` is false, since a refused package can still
// leave an image behind, as in DuplicatePid.
struct LoadCase {
    const char* name;
    Entries entries;
    bool loads;
    QByteArray host;
    QByteArray client;
};

class PackageLoad : public Package, public testing::WithParamInterface<LoadCase> {};

TEST_P(PackageLoad, KeysImagesByTheirOwnPidAndRole) {
    const LoadCase& c = GetParam();
    EXPECT_EQ(package.load(write(c.entries)), c.loads);
    expectRoles(c.host, c.client);
}

// The same role as hostImage under another product ID, so the two compete for the role without
// being duplicates.
const QByteArray secondHostImage = image("host", 0x0A51);

// One unusable image is tolerated, a second one fails the load, and the good client entry behind
// it is not taken. A repeated product ID fails it too, even under another role: the host image
// read before it stays, and the client gets nothing. The ending 256B.ef counts only in a file's
// name and in this case, not in a file's content or a folder's name.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageLoad,
    testing::Values(
        LoadCase{"HostAndClient", {hostEntry, clientEntry}, true, hostImage, clientImage},
        LoadCase{"LaterHostImageTakesTheRole",
                 {hostEntry, {"second256B.ef", text(secondHostImage)}},
                 true,
                 secondHostImage,
                 {}},
        LoadCase{"DuplicatePid",
                 {hostEntry, {"again256B.ef", text(image("client", hostPid))}, clientEntry},
                 false,
                 hostImage,
                 {}},
        LoadCase{"UnusableImageAmongGoodOnes",
                 {{"bad256B.ef", unusableText}, hostEntry, clientEntry},
                 true,
                 hostImage,
                 clientImage},
        LoadCase{"TwoUnusableImages",
                 {{"bad256B.ef", unusableText},
                  {"foreign256B.ef", text(image("client", clientPid, "1.0", 0x1234))},
                  clientEntry},
                 false,
                 {},
                 {}},
        LoadCase{"UpperCaseExtensionIsNoImage",
                 {{"host256B.EF", text(hostImage)}, clientEntry},
                 true,
                 {},
                 clientImage},
        LoadCase{"OnlyOtherEntries",
                 {{"readme.txt", "256B.ef"}, {"images/256B.ef/", {}}},
                 false,
                 {},
                 {}}),
    CaseName());

TEST_F(Package, KnowsVersionsPidsAndThePathOfTheLastLoad) {
    const QString path = dir.filePath("headset.v2.zip");
    ASSERT_TRUE(writeAvneraPackage(path, {hostEntry, clientEntry}));
    ASSERT_TRUE(package.load(path));
    EXPECT_EQ(package.pidForRole(updater::DeviceRole::Host), hostPid);
    EXPECT_EQ(package.pidForRole(updater::DeviceRole::Client), clientPid);
    EXPECT_EQ(package.versionForRole(updater::DeviceRole::Host), "1.2.3");
    EXPECT_EQ(package.versionForPid(clientPid), "1.2.4");
    EXPECT_EQ(package.firmwareForPid(clientPid), clientImage);
    EXPECT_TRUE(package.firmwareForPid(0x0A51).isEmpty());
    EXPECT_EQ(package.firmwarePath(), path);
    // Only the last extension goes: "headset.v2.zip" gives "headset.v2".
    EXPECT_EQ(package.firmwareBaseName(), "headset.v2");

    // A failed load also clears what the good load before it had set.
    EXPECT_FALSE(package.load(dir.filePath("missing.zip")));
    EXPECT_TRUE(package.firmwarePath().isEmpty());
    expectRoles({}, {});
}

// A device takes the image built for its own product in its role, whichever comes later.
TEST_F(Package, ADeviceGetsTheImageOfItsProductAndRole) {
    ASSERT_TRUE(package.load(write({hostEntry, {"second256B.ef", text(secondHostImage)}})));
    EXPECT_EQ(package.firmwareFor(updater::DeviceRole::Host, hostPid), hostImage);
    EXPECT_EQ(package.firmwareFor(updater::DeviceRole::Host, 0x0A51), secondHostImage);
    // The product ID alone is not enough: 0x0A4F is in the package, but as a host image.
    EXPECT_TRUE(package.firmwareFor(updater::DeviceRole::Client, hostPid).isEmpty());
    EXPECT_TRUE(package.firmwareFor(updater::DeviceRole::Host, clientPid).isEmpty());
}

TEST_F(Package, ARoleDoesNotKeepTheImageOfAnEarlierPackage) {
    ASSERT_TRUE(package.load(write({hostEntry, clientEntry})));
    // The same product ID now serves the client, and no image serves the host.
    const QByteArray swapped = image("client", hostPid);
    // If the host role still stood for 0x0A4F after this load, the host would be handed the
    // client's image.
    ASSERT_TRUE(package.load(write({{"swapped256B.ef", text(swapped)}})));
    expectRoles({}, swapped);
}

TEST_F(Package, DamagedFilesDoNotLoad) {
    QFile whole(write({hostEntry, clientEntry}));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray zip = whole.readAll();

    // A zip's directory is at its end, so the half file has lost it. The other paths are a text,
    // an empty file, a package without entries, a path with no file and a folder.
    for (const QString& path :
         {writeFile("text.zip", "not a firmware package"),
          writeFile("truncated.zip", zip.left(zip.size() / 2)), writeFile("empty-file.zip", {}),
          write({}), dir.filePath("missing.zip"), dir.path()}) {
        EXPECT_FALSE(package.load(path)) << path.toStdString();
        expectRoles({}, {});
    }
}

// Its directory lies several read-ahead blocks past the image entry.
TEST_F(Package, APackageLargerThanItsReadBlocksLoads) {
    // The text takes six characters per byte ("0x4F" and a line end), so 98304 bytes give about
    // 590 kB, which only an uncompressed entry keeps at that size in the file.
    const QByteArray largeImage = AvneraImageBuilder()
                                      .addVersionRecord("1.2.3", "host")
                                      .addDeviceDescriptorRecord(0x0C, vendorId, hostPid)
                                      .build(96 * 1024);
    ASSERT_TRUE(package.load(
        write({{"Large_256B.ef", text(largeImage)}, clientEntry}, /*compress=*/false)));
    expectRoles(largeImage, clientImage);
}

TEST_F(Package, AFifoIsRefusedWithoutWaitingForAWriter) {
    const QString fifo = dir.filePath("fifo.zip");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // In a thread of its own, so that a load that waits fails the test instead of hanging it.
    auto loaded = std::async(std::launch::async, [&] { return package.load(fifo); });
    // Opening a FIFO for reading blocks until someone opens it for writing. Without the writer
    // here, get() below would wait for ever; closing it at the end of the block gives the reader
    // its end of file.
    if (loaded.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "load waits on a FIFO";
        QFile writer(fifo);
        writer.open(QIODevice::WriteOnly); // lets the reader go
    }
    EXPECT_FALSE(loaded.get());
    expectRoles({}, {});
}

TEST_F(Package, AnEntryWithDamagedBytesIsUnusable) {
    QFile file(write({hostEntry, clientEntry}, false));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray zip = file.readAll();
    // The host image's descriptor names 0x0A4F; the CRC no longer matches once it says 0x0B4F.
    const int pidLine = zip.indexOf("0x4F\r\n0x0A\r\n");
    ASSERT_GE(pidLine, 0);
    // Offset 9 is the "A" of "0x0A", as the first line takes six characters and "0x0" three more.
    // The length stays the same, so the zip's offsets still hold and only the checksum is wrong.
    zip[pidLine + 9] = 'B';
    file.seek(0);
    file.write(zip);
    file.close();

    // The load succeeds because this is the package's only unusable image.
    EXPECT_TRUE(package.load(file.fileName()));
    expectRoles({}, clientImage);
}

TEST_F(Package, OversizedEntriesAreUnusable) {
    // One byte more than 128 << 14, which is 2097152. The image names the client role and comes
    // after clientEntry, so it would take the role if it were accepted.
    const QByteArray largerThanAnyDevice = AvneraImageBuilder()
                                               .addVersionRecord("1.0", "client")
                                               .addDeviceDescriptorRecord(0x0C, vendorId, 0x0B00)
                                               .build((128 << 14) + 1);
    // A line longer than any image text may be, refused before it is read.
    const QByteArray longLine((32 << 20) + 1, '0');
    // Each goes into a package of its own, since two unusable images in one would fail the load.
    for (const QByteArray& oversized : {text(largerThanAnyDevice), longLine}) {
        EXPECT_TRUE(package.load(write({clientEntry, {"oversized256B.ef", oversized}})));
        expectRoles({}, clientImage);
    }
}

TEST_F(Package, APackageOfTooManyImagesIsRefused) {
    Entries entries;
    // The product IDs all differ, so the refusal comes from the number of images and not from a
    // duplicate. 33 are too many and 32 still load; the last of them then holds the client role.
    for (quint16 pid = 1; pid <= 33; ++pid)
        entries.append({QString("image%1_256B.ef").arg(pid), text(image("client", pid))});
    EXPECT_FALSE(package.load(write(entries)));
    entries.removeLast();
    EXPECT_TRUE(package.load(write(entries)));
    EXPECT_EQ(package.pidForRole(updater::DeviceRole::Client), 32);
}

QByteArray conexantPatch(std::uint8_t major, std::uint8_t minor, quint16 pid) {
    S37LayoutBlock layout;
    layout.vendorId = vendorId;
    layout.productId = pid;
    return QByteArray::fromStdString(
        S37PatchBuilder().firmware(major, minor).layout(layout).text());
}

// The minor number is written with at least two digits: 1 and 5 give "1.05", 2 and 10 give "2.10".
struct PatchVersionCase {
    std::uint8_t major;
    std::uint8_t minor;
    const char* version;
};

class ConexantPatchFile : public Package, public testing::WithParamInterface<PatchVersionCase> {
protected:
    // The member does not hide the namespace of the same name, because a name before "::" is
    // looked up among namespaces and types only.
    firmware::AudioFwController conexant{nullptr, vendorId, conexant::loadPatchFileEntry};
};

TEST_P(ConexantPatchFile, LoadsAsTheHostEntry) {
    const PatchVersionCase& c = GetParam();
    const QString path = writeFile("patch.s37", conexantPatch(c.major, c.minor, hostPid));
    ASSERT_TRUE(conexant.load(path));
    EXPECT_EQ(conexant.firmwarePath(), path);
    const QByteArray entry = conexant.firmwareForRole(updater::DeviceRole::Host);
    // The entry is a block of 56 bytes that starts with its own size and has the major version at
    // offset 52. A wrong size ends the test here, before at() could read past the end.
    ASSERT_EQ(entry.size(), 56);
    EXPECT_EQ(entry.at(0), 56);
    EXPECT_EQ(entry.at(52), char(c.major));
    EXPECT_EQ(conexant.pidForRole(updater::DeviceRole::Host), hostPid);
    EXPECT_EQ(conexant.versionForRole(updater::DeviceRole::Host), c.version);
    EXPECT_TRUE(conexant.firmwareForRole(updater::DeviceRole::Client).isEmpty());
}

// Without a layout block a patch file names no product ID: the client still has no image.
TEST_F(Package, PatchFileWithoutAProductIdIsTheHostsOnly) {
    firmware::AudioFwController conexant(nullptr, vendorId, conexant::loadPatchFileEntry);
    const QByteArray patch = QByteArray::fromStdString(S37PatchBuilder().firmware(1, 5).text());
    ASSERT_TRUE(conexant.load(writeFile("patch.s37", patch)));
    EXPECT_EQ(conexant.firmwareForRole(updater::DeviceRole::Host).size(), 56);
    // pidForRole answers 0 for a role without an image, so a lookup by product ID alone could
    // mistake an entry without one for the client's.
    EXPECT_TRUE(conexant.firmwareForRole(updater::DeviceRole::Client).isEmpty());
    EXPECT_TRUE(conexant.versionForRole(updater::DeviceRole::Client).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Versions, ConexantPatchFile,
                         testing::Values(PatchVersionCase{1, 5, "1.05"},
                                         PatchVersionCase{2, 10, "2.10"},
                                         PatchVersionCase{0, 0, "0.00"}));

TEST_F(Package, ConexantModeLoadsNothingButPatchFiles) {
    firmware::AudioFwController conexant(nullptr, vendorId, conexant::loadPatchFileEntry);
    const std::vector<std::uint8_t> sfs = buildStandardSfsImage({}).bytes;
    const QString sfsImage = writeFile(
        "image.sfs", QByteArray(reinterpret_cast<const char*>(sfs.data()), int(sfs.size())));
    // The Avnera package is a good one, and the note contains a version number; neither is
    // accepted in place of a patch file.
    for (const QString& path :
         {sfsImage, writeFile("notes.txt", "version 1.05\r\n"), write({hostEntry}), dir.path()}) {
        EXPECT_FALSE(conexant.load(path)) << path.toStdString();
        EXPECT_TRUE(conexant.firmwareForRole(updater::DeviceRole::Host).isEmpty());
    }
    // A patch file loaded before does not stay.
    ASSERT_TRUE(conexant.load(writeFile("patch.s37", conexantPatch(1, 5, hostPid))));
    EXPECT_FALSE(conexant.load(sfsImage));
    EXPECT_TRUE(conexant.firmwarePath().isEmpty());
    EXPECT_EQ(conexant.pidForRole(updater::DeviceRole::Host), 0);
}

TEST_F(Package, LoadsAPackageMadeByTheTool) {
    const QString path = dir.filePath("tool.zip");
    // The tool runs as a separate process and must end with 0 before its package is loaded. The
    // geometry "3c01" comes back below as the image's first two bytes, 3C and 01.
    ASSERT_EQ(QProcess::execute(MAKE_AVNERA_PACKAGE_EXECUTABLE,
                                {"--host-pid", "0a4f", "--client-pid", "0a50", "--version", "3.1",
                                 "--size", "8192", "--geometry", "3c01", path}),
              0);
    ASSERT_TRUE(package.load(path));
    EXPECT_EQ(package.pidForRole(updater::DeviceRole::Host), hostPid);
    EXPECT_EQ(package.pidForRole(updater::DeviceRole::Client), clientPid);
    EXPECT_EQ(package.versionForRole(updater::DeviceRole::Client), "3.1");
    const QByteArray host = package.firmwareForRole(updater::DeviceRole::Host);
    EXPECT_EQ(host.size(), 8192);
    EXPECT_EQ(host.left(2), QByteArray("\x3C\x01"));
}

} // namespace
