#include "app/FlashingController.h"
#include "tests/support/TestHost.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

updater::TargetDevice target(updater::DeviceRole role, std::uint16_t pid) {
    updater::TargetDevice device;
    device.devicePath = L"\\\\?\\hid#vid_3f2a&pid_0000";
    device.vid = 0x3F2A;
    device.pid = pid;
    device.role = role;
    return device;
}

TEST(PackageRun, APackageWithoutAClientImageRefusesTheRun) {
    QTemporaryDir dir;
    const QString path = dir.filePath("host-only.zip");
    const QByteArray hostImage = AvneraImageBuilder()
                                     .addVersionRecord("1.0.0", "host")
                                     .addDeviceDescriptorRecord(0x0C, 0x3F2A, 0x0A4F)
                                     .build(4096);
    ASSERT_TRUE(writeAvneraPackage(path, {{"host256B.ef", hexImageText(hostImage)}}));

    TestHost host;
    app::FlashingController controller(
        QCoreApplication::instance(), 0x3F2A,
        {target(updater::DeviceRole::Host, 0x0A4F), target(updater::DeviceRole::Client, 0x0A50)},
        path, host.commandServerName(), host.messageServerName(), true);
    ASSERT_TRUE(host.acceptCommandConnection());
    ASSERT_TRUE(host.connectToMessages());
    QList<QByteArray> batch;
    ASSERT_TRUE(host.nextBatch(batch));

    host.sendCommand("start");
    ASSERT_TRUE(host.nextBatch(batch));
    EXPECT_TRUE(batch.contains("Finished: Error: 2")) << batch.join('\n').toStdString();
    EXPECT_FALSE(batch.contains("Finished: success"));
}

} // namespace
