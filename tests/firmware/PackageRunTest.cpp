/*
 * Runs the flashing controller against four firmware files that cannot serve both a Host and a
 * Client target, and expects error 2 as the outcome. Each row of the table pairs a function that
 * writes one such file with the family name the controller is given. The test writes the file into
 * a temporary directory, makes both connections to the controller, sends "start" and searches the
 * batch of messages that follows.
 */
#include "app/FirmwareFamilies.h"
#include "app/FlashingController.h"
#include "testsupport/host/TestHost.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"
#include "tools/s37-patch/S37PatchBuilder.h"
#include "tools/sfs-image/StandardSfsImage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

updater::TargetDevice target(updater::DeviceRole role, std::uint16_t pid) {
    updater::TargetDevice device;
    device.devicePath = L"\\\\?\\hid#vid_3f2a&pid_0000";
    device.vid = 0x3F2A;
    device.pid = pid;
    device.role = role;
    return device;
}

// A failed ASSERT leaves only this function, so a caller goes on after it. The file is flushed and
// closed when `file` goes out of scope, before the controller opens it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The single entry carries the product id 0x0A4F of the Host target below; no entry is added for
// the Client target's 0x0A50.
void hostOnlyPackage(const QString& path) {
    const QByteArray hostImage = AvneraImageBuilder()
                                     .addVersionRecord("1.0.0", "host")
                                     .addDeviceDescriptorRecord(0x0C, 0x3F2A, 0x0A4F)
                                     .build(4096);
    ASSERT_TRUE(writeAvneraPackage(path, {{"host256B.ef", hexImageText(hostImage)}}));
}

void sfsImage(const QString& path) {
    const std::vector<std::uint8_t> bytes = buildStandardSfsImage({}).bytes;
    writeFile(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
}

void textFile(const QString& path) {
    writeFile(path, "version 1.05\r\n");
}

void writeConexantPatch(const QString& path) {
    writeFile(path, QByteArray::fromStdString(S37PatchBuilder().firmware(1, 5).text()));
}

// `name` becomes the suffix of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct RefusedRun {
    const char* name;
    std::function<void(const QString&)> writeFirmware;
    const char* family;
};

// Each firmware leaves a role of the two targets without an image, or loads not at all.
const RefusedRun refusedRuns[] = {
    {"AvneraPackageWithoutAClientImage", hostOnlyPackage, "avnera"},
    {"ConexantRunOnAnSfsImage", sfsImage, "conexant"},
    {"ConexantRunOnATextFile", textFile, "conexant"},
    {"ConexantPatchFileHasNoClientImage", writeConexantPatch, "conexant"},
};

class PackageRun : public testing::TestWithParam<RefusedRun> {};

TEST_P(PackageRun, EndsWithErrorTwoBeforeItStarts) {
    QTemporaryDir dir;
    // The same name without an extension serves each row, so the path tells nothing about the
    // format.
    const QString path = dir.filePath("firmware");
    GetParam().writeFirmware(path);

    TestHost host;
    app::FlashingController controller(
        QCoreApplication::instance(), 0x3F2A,
        {target(updater::DeviceRole::Host, 0x0A4F), target(updater::DeviceRole::Client, 0x0A50)},
        path, host.commandServerName(), host.messageServerName(),
        app::firmwareFamily(GetParam().family));
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    // The first batch is taken before "start" is sent, so the batch examined below is a later one.
    ASSERT_TRUE(host.nextBatch(batch));

    host.sendCommand("start");
    ASSERT_TRUE(host.nextBatch(batch));
    // `contains` compares whole messages, not parts of them; on a mismatch the joined batch is
    // printed.
    EXPECT_TRUE(batch.contains("Finished: Error: 2")) << batch.join('\n').toStdString();
    EXPECT_FALSE(batch.contains("Finished: success"));
}

INSTANTIATE_TEST_SUITE_P(Firmware, PackageRun, testing::ValuesIn(refusedRuns),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
