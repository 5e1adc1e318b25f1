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

// The services and endpoints of a machine whose headset, with an Avnera chip, goes into its
// bootloader and back during the run, so that its endpoints leave and Windows picks other
// defaults meanwhile. The clock runs 20 times faster than real time.
constexpr const char* machineStart = R"({"clockSpeed": 20, "stateFile": "state.json",
    "devices": [{"name": "headset", "vendorId": "0x3F2A", "productId": "0x0A4F",
                 "interfaces": [{"number": 3, "collections": [{"featureReportLength": 263}]}],
                 "chip": {"kind": "avnera", "chipId": 12, "revision": 3, "role": "host"}}],
    )";

QStringList states(const QJsonArray& history) {
    QStringList names;
    for (const auto& entry : history)
        names << entry["state"].toString();
    return names;
}

// When the service entered its last state.
double lastChangeMs(const QJsonObject& service) {
    return service["history"].toArray().last()["atMs"].toDouble();
}

// A whole update of the headset by the host stand-in and the real sonoflash.
class AudioSystem : public testing::Test {
protected:
    void SetUp() override {
        const QByteArray image = AvneraImageBuilder()
                                     .addVersionRecord("1.0.0", "host")
                                     .addDeviceDescriptorRecord(0x0C, 0x3F2A, 0x0A4F)
                                     .build(4096);
        ASSERT_TRUE(writeAvneraPackage(package(), {{"host256B.ef", hexImageText(image)}}));
    }

    // Runs the update on a machine with these services and endpoints (JSON members); the
    // host stand-in's output.
    QString runOn(const char* servicesAndEndpoints) {
        QFile scenario(folder.filePath(QStringLiteral("machine.json")));
        if (!scenario.open(QIODevice::WriteOnly))
            return {};
        scenario.write(QByteArray(machineStart) + servicesAndEndpoints + "}");
        scenario.close();
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SONOFLASH_MACHINE"), scenario.fileName());
        host.setProcessEnvironment(environment);
        host.start(SONOFLASH_HOST_EXECUTABLE,
                   {"--host-path", headsetPath(scenario.fileName()), "--host-vid", "3f2a",
                    "--host-pid", "0a4f", "--chipManufacturer", "avnera", "--firmware", package(),
                    "--verbose"});
        host.waitForFinished(60000);
        return QString::fromLocal8Bit(host.readAllStandardOutput() + host.readAllStandardError());
    }

    QJsonObject finalState() const {
        QFile file(folder.filePath(QStringLiteral("state.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

private:
    QString package() const { return folder.filePath(QStringLiteral("firmware.zip")); }

    static QString headsetPath(const QString& scenario) {
        QProcess tool;
        tool.start(SCENARIO_PATHS_EXECUTABLE, {scenario, "3f2a", "a4f"});
        tool.waitForFinished(10000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir folder;
};

const QStringList stoppedAndStartedAgain = {"running", "stop pending", "stopped", "start pending",
                                            "running"};

TEST_F(AudioSystem, ARunStopsTheAudioServiceAndItsDependentStartsThemAgainAndKeepsTheDefaults) {
    const QString output = runOn(R"(
        "services": [{"name": "audiosrv", "stopMs": 400, "startMs": 300, "waitHintMs": 2000,
                      "checkPointMs": 100},
                     {"name": "SonoMixer", "dependsOn": ["audiosrv"], "stopMs": 200,
                      "startMs": 200}],
        "endpoints": [
            {"id": "hs", "name": "Orvane Headset One", "device": "headset",
             "defaultFor": ["console", "multimedia", "communications"]},
            {"id": "rt", "name": "Realtek High Definition Audio"},
            {"id": "mic", "flow": "capture", "name": "Orvane Headset One", "device": "headset",
             "defaultFor": ["console", "communications"]},
            {"id": "array", "flow": "capture", "name": "Microphone Array",
             "defaultFor": ["multimedia"]}])");
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    EXPECT_TRUE(output.contains("sonoflash exited with code 0")) << output.toStdString();

    const QJsonObject state = finalState();
    const QJsonObject audiosrv = state["services"]["audiosrv"].toObject();
    const QJsonObject mixer = state["services"]["SonoMixer"].toObject();
    EXPECT_EQ(states(audiosrv["history"].toArray()), stoppedAndStartedAgain);
    EXPECT_EQ(states(mixer["history"].toArray()), stoppedAndStartedAgain);
    EXPECT_EQ(mixer["startCalls"].toInt(), 1);
    // The dependent's start began once the audio service ran again.
    const QJsonArray mixerHistory = mixer["history"].toArray();
    EXPECT_GE(mixerHistory[3]["atMs"].toDouble(), lastChangeMs(audiosrv));
    const QJsonObject audio = state["audio"].toObject();
    EXPECT_EQ(audio["defaults"], audio["initialDefaults"]);
    EXPECT_EQ(audio["defaults"]["capture"]["multimedia"]["id"].toString(), "array");
}

TEST_F(AudioSystem, AStopThatOutlastsItsWaitIsAwaitedAndTheServiceStartedAgain) {
    const QString output = runOn(R"("services": [{"name": "audiosrv", "stopMs": 12000}])");
    EXPECT_TRUE(output.contains("Wait timed out")) << output.toStdString();
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();

    const QJsonObject state = finalState();
    const QJsonObject audiosrv = state["services"]["audiosrv"].toObject();
    EXPECT_EQ(audiosrv["state"].toString(), "running");
    EXPECT_EQ(audiosrv["startCalls"].toInt(), 1);
    EXPECT_EQ(states(audiosrv["history"].toArray()), stoppedAndStartedAgain);
}

TEST_F(AudioSystem, DefaultsNamedAsWindowsNamesThemComeBack) {
    const QString output = runOn(R"j("endpoints": [
        {"id": "rt", "name": "Speakers (Realtek(R) Audio)"},
        {"id": "hs", "name": "Headphones (Orvane Headset One)", "device": "headset",
         "defaultFor": ["console", "multimedia", "communications"]},
        {"id": "array", "flow": "capture", "name": "Microphone Array (Realtek(R) Audio)"},
        {"id": "mic", "flow": "capture", "name": "Microphone (Orvane Headset One)",
         "device": "headset", "defaultFor": ["console", "multimedia", "communications"]}])j");
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    const QJsonObject state = finalState();
    const QJsonObject audio = state["audio"].toObject();
    EXPECT_EQ(audio["defaults"], audio["initialDefaults"]);
    EXPECT_EQ(audio["defaults"]["render"]["console"]["id"].toString(), "hs");
    EXPECT_EQ(audio["defaults"]["capture"]["communications"]["id"].toString(), "mic");
}

// The headset's endpoints give way to new ones as it leaves, as on its reinstallation; only
// their leading words can find them.
TEST_F(AudioSystem, LeadingWordsFindOneEndpointButNoneOfTwoMicrophones) {
    const QString output = runOn(R"j("endpoints": [
        {"id": "rt", "name": "Speakers (Realtek(R) Audio)"},
        {"id": "hs", "name": "Headphones (Orvane Headset One)", "device": "headset",
         "defaultFor": ["console", "multimedia", "communications"]},
        {"id": "hs2", "name": "Headphones (2- Orvane Headset One)", "device": "headset",
         "replaces": "hs"},
        {"id": "line", "flow": "capture", "name": "Line In (Realtek(R) Audio)"},
        {"id": "mic", "flow": "capture", "name": "Microphone (Orvane Headset One)",
         "device": "headset", "defaultFor": ["console", "multimedia", "communications"]},
        {"id": "array", "flow": "capture", "name": "Microphone (Realtek(R) Audio)"},
        {"id": "mic2", "flow": "capture", "name": "Microphone (2- Orvane Headset One)",
         "device": "headset", "replaces": "mic"}])j");
    EXPECT_TRUE(output.contains("Finished: success")) << output.toStdString();
    const QJsonObject state = finalState();
    const QJsonObject defaults = state["audio"]["defaults"].toObject();
    for (const char* role : {"console", "multimedia", "communications"}) {
        EXPECT_EQ(defaults["render"][role]["id"].toString(), "hs2") << role;
        // Where Windows put it when the headset left.
        EXPECT_EQ(defaults["capture"][role]["id"].toString(), "line") << role;
    }
}

} // namespace
