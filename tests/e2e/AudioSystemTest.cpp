#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A headset whose endpoints are the defaults, the audio service with a dependent, and a
// clock 20 times faster than real time.
constexpr const char* machine = R"({"clockSpeed": 20, "stateFile": "state.json",
    "devices": [{"name": "headset", "vendorId": "0x3F2A", "productId": "0x0A4F"}],
    "services": [{"name": "audiosrv", "stopMs": 400, "startMs": 300, "waitHintMs": 2000,
                  "checkPointMs": 100},
                 {"name": "SonoMixer", "dependsOn": ["audiosrv"], "stopMs": 200}],
    "endpoints": [
        {"id": "hs", "name": "Orvane Headset One", "device": "headset",
         "defaultFor": ["console", "multimedia", "communications"]},
        {"id": "rt", "name": "Realtek High Definition Audio"},
        {"id": "mic", "flow": "capture", "name": "Orvane Headset One", "device": "headset",
         "defaultFor": ["console", "communications"]},
        {"id": "array", "flow": "capture", "name": "Microphone Array",
         "defaultFor": ["multimedia"]}]})";

QStringList states(const QJsonArray& history) {
    QStringList names;
    for (const auto& entry : history)
        names << entry["state"].toString();
    return names;
}

TEST(AudioSystem, ARunStopsTheAudioServiceStartsItAgainAndKeepsTheDefaultEndpoints) {
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("firmware.zip"));
    const QByteArray image = AvneraImageBuilder()
                                 .addVersionRecord("1.0.0", "host")
                                 .addDeviceDescriptorRecord(0x0C, 0x3F2A, 0x0A4F)
                                 .build(4096);
    ASSERT_TRUE(writeAvneraPackage(package, {{"host256B.ef", hexImageText(image)}}));
    QFile scenario(folder.filePath(QStringLiteral("machine.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(machine);
    scenario.close();

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SONOFLASH_MACHINE"), scenario.fileName());
    host.setProcessEnvironment(environment);
    host.start(SONOFLASH_HOST_EXECUTABLE,
               {"--host-path", "\\\\?\\hid#vid_3f2a&pid_0a4f&mi_03#1", "--host-vid", "3f2a",
                "--host-pid", "0a4f", "--chipManufacturer", "avnera", "--firmware", package});
    ASSERT_TRUE(host.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(host.readAllStandardOutput());
    EXPECT_TRUE(output.contains("Finished: ")) << output.toStdString();
    EXPECT_TRUE(output.contains("sonoflash exited with code 0")) << output.toStdString();

    QFile stateFile(folder.filePath(QStringLiteral("state.json")));
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QJsonObject state = QJsonDocument::fromJson(stateFile.readAll()).object();
    const QJsonObject audiosrv = state["services"]["audiosrv"].toObject();
    EXPECT_EQ(states(audiosrv["history"].toArray()),
              QStringList({"running", "stop pending", "stopped", "start pending", "running"}));
    EXPECT_EQ(state["services"]["SonoMixer"]["state"].toString(), "stopped");
    const QJsonObject audio = state["audio"].toObject();
    EXPECT_EQ(audio["defaults"], audio["initialDefaults"]);
    EXPECT_EQ(audio["defaults"]["capture"]["multimedia"]["id"].toString(), "array");
}

} // namespace
