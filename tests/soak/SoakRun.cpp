/*
 * Drives one sonoflash process through many flashing runs and looks for failed runs, growth and
 * wrong chip contents. run() writes the scenario and the package into a temporary folder, starts
 * the process, then repeats runCycle with a new package for each run. Figures are sampled while
 * the process is alive; the state file is read after it has ended. The steps report through
 * fail(), and the list it fills decides which later checks still make sense and what run()
 * returns.
 */
#include "tests/soak/SoakRun.h"

#include "testsupport/machine/Devices.h"
#include "testsupport/machine/Endpoints.h"
#include "testsupport/machine/FinalState.h"
#include "testsupport/machine/HidAccess.h"
#include "testsupport/machine/MachineBuilder.h"
#include "testsupport/qt/EventLoop.h"
#include "tools/avnera-package/AvneraImageBuilder.h"
#include "tools/avnera-package/AvneraPackageWriter.h"
#include "tools/avnera-package/HexImageText.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

namespace {

constexpr std::uint16_t headsetPid = testsupport::headsetProductId;
// Fast enough for a thousand runs in minutes; the program's waits still hold on the machine's
// clock.
constexpr double clockSpeed = 20;
constexpr int imageSize = 8192 + 300;
// The baseline comes after ten runs, so that what the process sets up once and keeps is not
// counted as growth. The comparison needs more runs than this to say anything.
constexpr int sampledRun = 10;
// Machine time: at a clock speed of 20 this is 150 ms of real time.
constexpr double steadyMachineMs = 3000;

// Even and odd runs write images that differ in every byte after their records, so that each
// session's memory shows which run wrote it, and all of it.
QByteArray imageOfRun(int cycle) {
    QByteArray bytes = AvneraImageBuilder()
                           .addVersionRecord(cycle % 2 ? "2.4.1" : "2.4.2", "host")
                           .addDeviceDescriptorRecord(0x0C, testsupport::orvaneVendorId, headsetPid)
                           .build();
    // The records have the same length in both images, so the filling starts at the same index.
    // The shift of 100 is no multiple of 251, so the two fillings never agree: at index 200 an
    // even run has 200, an odd one 300 % 251 = 49.
    for (int i = int(bytes.size()); i < imageSize; ++i)
        bytes.append(char((i + cycle % 2 * 100) % 251));
    return bytes;
}

QString sha1Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

testsupport::MachineBuilder headsetMachine() {
    testsupport::MachineBuilder machine(clockSpeed);
    machine.settings().stateFile = "state.json";
    // The chip's log holds its last session only: a whole log of a thousand runs would be growth
    // of the simulated PC, not of the program.
    machine.add(testsupport::avneraDevice(
        "headset", testsupport::orvaneVendorId, headsetPid,
        {{"chipId", 12}, {"revision", 3}, {"role", "host"}, {"keepLog", false}}));
    machine.addService({.name = L"audiosrv", .stopUs = 300'000, .startUs = 300'000});
    machine.addEndpoint(testsupport::headsetDefault(L"hs", L"Orvane Headset One"));
    machine.addEndpoint({.id = L"rt", .name = L"Realtek High Definition Audio"});
    return machine;
}

} // namespace

SoakRun::SoakRun(int cycles)
    : cycles(cycles) {}

bool SoakRun::run() {
    // The failing step has already noted its reason. Nothing is sent to the process on this path.
    if (!prepare() || !startSonoflash())
        return false;
    // Counts from 1, as the sampled run and the digest lookup in checkFinalState expect. The first
    // failed run ends the loop, and its entry in `problems` then skips the growth and final state
    // checks.
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!runCycle(cycle))
            break;
        if (cycle == sampledRun)
            tenth = settledFigures();
    }
    // Sampled before "close", since the figures are read from the living process.
    if (problems.isEmpty()) {
        last = settledFigures();
        checkGrowth();
    }
    // Also done after a failed run, so that the process gets the chance to end by itself.
    closeSonoflash();
    if (problems.isEmpty())
        checkFinalState();
    if (!problems.isEmpty()) {
        // Otherwise the folder would be deleted along with this object, and the evidence with it.
        folder.setAutoRemove(false);
        fail("the scenario and the final state are kept in " + folder.path());
    }
    return problems.isEmpty();
}

bool SoakRun::prepare() {
    const testsupport::MachineBuilder machine = headsetMachine();
    if (!machine.writeScenario(path("machine.json"))) {
        fail("cannot write the scenario");
        return false;
    }
    // Builds the same machine in this process just to learn the path under which sonoflash will
    // find the headset in its own copy.
    headsetPath = QString::fromStdWString(
        testsupport::hidPath(*machine.build(), testsupport::orvaneVendorId, headsetPid));
    // The program checks at its start that the file is there.
    return writePackage(1);
}

bool SoakRun::startSonoflash() {
    // Setting an environment replaces the inherited one as a whole, so the variable is added to a
    // copy of the system's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SONOFLASH_MACHINE", path("machine.json"));
    sonoflash.setProcessEnvironment(environment);
    sonoflash.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sonoflash.start(SONOFLASH_EXECUTABLE,
                    {"-host-path", headsetPath, "-host-vid", "3f2a", "-host-pid",
                     QString::number(headsetPid, 16), "-chipManufacturer", "avnera", "-firmware",
                     path("firmware.zip"), "-ruvoserver-id", host.commandServerName(),
                     "-updserver-id", host.messageServerName()});
    // start() does not wait, so a program that cannot be launched also shows up here, as a missing
    // connection.
    if (!host.acceptCommandConnection() || !host.connectToMessages()) {
        fail("sonoflash did not connect to the host");
        return false;
    }
    return true;
}

// The package is read anew at each "start".
bool SoakRun::writePackage(int cycle) {
    if (writeAvneraPackage(path("firmware.zip"),
                           {{"headset-256B.ef", hexImageText(imageOfRun(cycle))}}))
        return true;
    fail("cannot write the package");
    return false;
}

bool SoakRun::runCycle(int cycle) {
    // Must come before "start", or the run would flash the previous run's image.
    if (!writePackage(cycle))
        return false;
    host.sendCommand("start");
    const QList<QByteArray> messages = host.pollUntil("Finished: ", 60000);
    QList<QByteArray> endings;
    for (const QByteArray& message : messages) {
        if (message.startsWith("Finished: ") || message.startsWith("stderr: FlashingError: "))
            endings << message;
    }
    // Exactly one ending is accepted. A FlashingError followed by "Finished: success" makes two
    // entries and fails, and a run that never finishes leaves the list empty and fails as well.
    const bool succeeded = endings == QList<QByteArray>{"Finished: success"};
    if (!succeeded) {
        QStringList said;
        for (const QByteArray& message : messages) {
            if (!message.startsWith("Progress"))
                said << QString::fromLatin1(message);
        }
        // The messages are filled in last, so a "%1" inside them is not taken for a placeholder.
        fail(QStringLiteral("run %1 went wrong: %2").arg(cycle).arg(said.join("; ")));
    }
    return succeeded;
}

// Taken once the threads and descriptors have stayed the same for a while of machine time: the
// run's end lets go of its updater's threads and restarts the audio service in steps of a second.
ProcessFigures SoakRun::settledFigures() {
    ProcessFigures figures = ProcessFigures::of(sonoflash.processId());
    QElapsedTimer steady;
    steady.start();
    waitUntil(
        [&] {
            host.requestMessages();
            const ProcessFigures now = ProcessFigures::of(sonoflash.processId());
            // Compares with the previous sample, not the first one, so a change in the counts
            // starts the quiet period again.
            if (!now.sameCountsAs(figures))
                steady.restart();
            figures = now;
            // 3000 / 20 = 150 ms, the length of three of the one-second steps at the run's end. If
            // the counts never settle, the wait runs out and the latest sample is returned for
            // checkGrowth to judge.
            return steady.elapsed() >= steadyMachineMs / clockSpeed;
        },
        30000);
    return figures;
}

void SoakRun::checkGrowth() {
    // Memory gets an allowance, as allocators do not give every page back; growth of exactly the
    // limit still passes. The thread and descriptor counts below get none: one more is a failure.
    if (residentMemoryJudged &&
        last.residentKilobytes - tenth.residentKilobytes > residentGrowthLimitKilobytes)
        fail(QStringLiteral("resident memory grew by %1 kB")
                 .arg(last.residentKilobytes - tenth.residentKilobytes));
    if (last.ownThreads() > tenth.ownThreads())
        fail(QStringLiteral("threads besides the pool's grew from %1 to %2")
                 .arg(tenth.ownThreads())
                 .arg(last.ownThreads()));
    // The pool starts threads as it needs them, so their number may rise between the samples; it
    // is held to the pool's default maximum instead of the baseline.
    if (last.pooledThreads > QThread::idealThreadCount())
        fail(QStringLiteral("%1 pooled threads, more than the pool takes").arg(last.pooledThreads));
    if (last.ownDescriptors() > tenth.ownDescriptors())
        fail(QStringLiteral("descriptors besides the pool's grew from %1 to %2")
                 .arg(tenth.ownDescriptors())
                 .arg(last.ownDescriptors()));
}

void SoakRun::closeSonoflash() {
    host.sendCommand("close");
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (!sonoflash.waitForFinished(60000) || sonoflash.exitStatus() != QProcess::NormalExit ||
        sonoflash.exitCode() != 0)
        fail(QStringLiteral("sonoflash did not end with 0 after \"close\": %1")
                 .arg(sonoflash.exitCode()));
}

// Every session left the memory as its run's image over what the last run left beyond it.
void SoakRun::checkFinalState() {
    const testsupport::FinalState state = testsupport::FinalState::read(path("state.json"));
    const QByteArray memory = QByteArray::fromHex(state.memoryHex("headset").toLatin1());
    const QJsonArray digests = state.chip("headset")["memoryDigestsAtReset"].toArray();
    if (digests.size() != cycles)
        fail(QStringLiteral("%1 resets for %2 runs").arg(digests.size()).arg(cycles));
    // Bounded by the digests too, so a missing reset is reported above and not read past the end
    // of the array.
    for (int cycle = 1; cycle <= cycles && cycle <= digests.size(); ++cycle) {
        const QByteArray image = imageOfRun(cycle);
        // Digest 0 belongs to run 1. The images all have the same size, so no run touches the
        // bytes beyond it, and the tail of the final memory can stand in for the tail at any
        // earlier reset.
        if (digests[cycle - 1].toString() != sha1Hex(image + memory.mid(image.size())))
            fail(QStringLiteral("run %1 left the chip without its image").arg(cycle));
    }
    if (!memory.startsWith(imageOfRun(cycles)))
        fail("the chip does not hold the last run's image");
    if (!state.violations("headset").isEmpty())
        fail("the chip saw violations: " + state.violations("headset").join("; "));
    if (state.json()["services"]["audiosrv"]["state"].toString() != "running")
        fail("the audio service is not running");
}

// Only records the problem; the caller decides whether to go on, so one check can report several.
void SoakRun::fail(const QString& problem) {
    problems << problem;
}
