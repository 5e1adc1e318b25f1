/*
 * Runs a ScopedAudioServiceStopper against simulated Windows services and checks what it logs, the
 * states it leaves and when it asks for them. stopService() does the stopping and the destructor
 * the restarting, so most tests put the stopper in an inner scope and look at the two halves
 * separately. LogLines takes over Qt's process-wide message handler and has to exist before the
 * stopper and outlive it. StopHold can freeze the machine's clock around the stop and has to be
 * lifted before the destructor needs time to pass. Later groups cover dependent services and the
 * interval between status queries.
 */
#include "system/ScopedAudioServiceStopper.h"
#include "testsupport/cases/CaseName.h"
#include "testsupport/machine/MachineBuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Collects the debug lines the stopper logs.
class LogLines {
public:
    // Qt takes a plain function pointer as its handler, which is why collect() and the storage
    // behind it are static. Passing a null pointer in the destructor brings back Qt's default
    // handler.
    LogLines() { qInstallMessageHandler(collect); }
    ~LogLines() { qInstallMessageHandler(nullptr); }

    // Empties the store as it reads it, so two calls in a row split the log: what stopService()
    // logged comes from the first, what the destructor logged from the second.
    QStringList take() {
        std::lock_guard guard(lock());
        QStringList taken;
        taken.swap(lines());
        return taken;
    }

private:
    // Qt calls the handler on whichever thread logs, so both collect() and take() go through this
    // mutex.
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    // The message type is ignored. A warning logged by Qt itself while the handler is installed is
    // collected too and would make an exact comparison in expectLines() fail.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard guard(lock());
        lines().append(message);
    }
};

// Expected lines match exactly, or by their beginning when they end in '*'.
void expectLines(const QStringList& actual, const QStringList& expected) {
    // "  Check Point: *" accepts any line that begins with "  Check Point: ", for a number that
    // depends on how far the machine's time got. The star counts only at the end of a pattern.
    const auto matches = [](const QString& line, const QString& pattern) {
        return pattern.endsWith('*') ? line.startsWith(pattern.chopped(1)) : line == pattern;
    };
    // The sizes have to be compared first: std::equal is given no end for the expected list and
    // would read past it if the actual list were longer.
    const bool same = actual.size() == expected.size() &&
                      std::equal(actual.begin(), actual.end(), expected.begin(), matches);
    EXPECT_TRUE(same) << "actual:\n  " << actual.join("\n  ").toStdString() << "\nexpected:\n  "
                      << expected.join("\n  ").toStdString();
}

// A machine whose clock runs 100 times faster than real time, with the given services.
std::shared_ptr<sim::Machine> installServices(const sim::ServicesSetup& services,
                                              std::uint32_t tickCount = 0, int clockSpeed = 100) {
    // A case that lists no services still finds a running audiosrv on the machine, as the cases
    // with an empty list and without administrator rights expect.
    testsupport::MachineBuilder machine(clockSpeed);
    machine.settings().tickCountAtStart = tickCount;
    machine.settings().services = services;
    return machine.install();
}

// A name the machine does not know gives an empty object, whose fields then read as 0 or as an
// empty string instead of failing here.
QJsonObject serviceState(sim::Machine& machine, const char* name) {
    return machine.services().state()[name].toObject();
}

// The fields from tickCountAtStart on have defaults, so most cases end at stopControls. The cases
// are filled by position: one that needs a later field has to spell out those before it.
struct StopperCase {
    const char* name;
    sim::ServicesSetup services;
    // If false, stopService() is never called and the stopper is just created and destroyed, which
    // must leave the service alone.
    bool stop;
    // Logged up to the return of stopService(); startLines are those the destructor adds.
    QStringList stopLines;
    QStringList startLines;
    const char* finalState;
    // Counts the stop controls that reached audiosrv, refused ones included: "TheStopControlFails"
    // expects 1 although the service keeps running.
    int stopControls;
    std::uint32_t tickCountAtStart = 0;
    // Slower for cases whose lines count polls.
    int clockSpeed = 100;
    // Machine time that passes before the program looks at the service.
    std::int64_t programStartsAtUs = 0;
    // If not 0, the time stands at the stop's control, and then this long after it, until the
    // program has given the stop up: the stop is still pending at the restart however slowly
    // this thread goes on.
    std::int64_t standsAfterTheControlUs = 0;
};

// Holds the clock for a case that asks for it.
class StopHold {
public:
    // Needs a case that really sends audiosrv a stop control when the time is not 0. The helper
    // thread waits for that control without a limit, and lift() waits for the thread.
    StopHold(sim::Machine& machine, std::int64_t afterTheControlUs)
        : clock_(machine.clock()) {
        if (afterTheControlUs == 0)
            return;
        // The limit 0 has already been reached, so the clock stands still at once. The time read
        // next is therefore also the time at which the control will arrive, however long the test
        // thread takes to send it.
        clock_.hold(this, 0);
        const std::int64_t controlAt = clock_.nowUs();
        // Needs a thread of its own, since the test thread is inside stopService() when the
        // control arrives. The explicit launch policy matters: a deferred task would not run
        // before get(), long after it is needed.
        moved_ = std::async(std::launch::async, [this, &machine, controlAt, afterTheControlUs] {
            // Yields in real time and does not sleep on the machine's clock, which is standing.
            while (serviceState(machine, "audiosrv")["stopControls"].toInt() == 0)
                std::this_thread::yield();
            // Lets the clock run on, but no further than this point. With a stop of 12 s and a
            // hold of 11 s, the ten-second time-out can pass while the service still has 1 s to
            // go.
            clock_.hold(this, controlAt + afterTheControlUs);
        });
    }
    // The object's address identifies its hold on the clock and is captured by the thread, so a
    // copy would refer to the wrong holder.
    StopHold(const StopHold&) = delete;
    StopHold& operator=(const StopHold&) = delete;
    ~StopHold() { lift(); }

    // Called by the test before the stopper is destroyed and again by the destructor. After the
    // first get() the future is no longer valid, so the second call skips the wait.
    void lift() {
        if (moved_.valid())
            moved_.get();
        // Only after the thread has finished; otherwise the thread could set its limit after this
        // release and stop the clock again.
        clock_.hold(this, std::nullopt);
    }

private:
    sim::Clock& clock_;
    std::future<void> moved_;
};

class Stopper : public testing::TestWithParam<StopperCase> {};

// The order of the locals matters. The clock is held before the stopper can send its control, the
// log collects before the stopper exists, and the inner scope ends the stopper's life while the
// log is still there to catch its restart lines.
TEST_P(Stopper, StopsAndStartsTheAudioServiceWithItsLogLines) {
    const StopperCase& c = GetParam();
    const auto machine = installServices(c.services, c.tickCountAtStart, c.clockSpeed);
    machine->clock().sleepUntil(c.programStartsAtUs);
    StopHold hold(*machine, c.standsAfterTheControlUs);
    LogLines log;
    {
        sysaudio::ScopedAudioServiceStopper stopper;
        if (c.stop)
            stopper.stopService();
        // Taken before the scope closes, as the destructor's lines would otherwise be mixed with
        // those of the stop.
        expectLines(log.take(), c.stopLines);
        // The destructor may have to wait for a pending stop, and the machine's time must be able
        // to pass for that. The StopHold itself is destroyed later than the stopper, so its own
        // destructor would come too late.
        hold.lift();
    }
    expectLines(log.take(), c.startLines);
    const QJsonObject audiosrv = serviceState(*machine, "audiosrv");
    EXPECT_EQ(audiosrv["state"].toString().toStdString(), c.finalState);
    EXPECT_EQ(audiosrv["stopControls"].toInt(), c.stopControls);
}

const QStringList started = {"Service start pending...", "Service started successfully."};
// What the destructor logs when the service never leaves its pending stop: it gives up waiting and
// makes no attempt to start it.
const QStringList stillStopping = {"Timeout waiting for service to stop"};

// A service already stopping when the program looks, polled three times until it has stopped;
// another stopped it, and it stays stopped.
// The polls come a second apart and the stop ends half-way between two of them; at real speed
// the program's own time between polls, however slow the machine, cannot move a poll across it.
StopperCase awaitedStop(const char* name, std::int64_t programStartsAtUs) {
    // A tenth of the 4000 ms wait hint is 400 ms, raised to the minimum of one second. The queries
    // at 0, 1 and 2 s find the stop pending, which gives three lines, and the one at 3 s finds it
    // done. Starting the program 1 s later has to give the same lines, so the 2.5 s count from its
    // first look. No control is sent and nothing is restarted, because the stopper did not stop
    // this service.
    return {name,
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .state = sim::ServiceState::StopPending,
                                             .stopUs = 2'500'000,
                                             .waitHintMs = 4000}}},
            true,
            {"Service stop pending...", "Service stop pending...", "Service stop pending...",
             "Service stopped successfully."},
            {},
            "stopped",
            0,
            0,
            1,
            programStartsAtUs};
}

// Whether the service is restarted depends on the stop control having been accepted, not on the
// stop having been seen: after a failed query during the stop it is started again, after a refused
// control it is not. In the wrap case the tick count starts at 0xFFFFFFFF - 4000 and returns to 0
// after 4001 ms, inside the ten-second wait, so elapsed time has to be computed by unsigned
// subtraction or the like. When SonoMixer refuses to stop, audiosrv is still sent its control,
// which fails with 1051 as a dependent is running.
INSTANTIATE_TEST_SUITE_P(
    , Stopper,
    testing::Values(
        StopperCase{"StopsARunningServiceAndStartsItAgain",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                                     .stopUs = 3'000'000,
                                                     .startUs = 2'000'000,
                                                     .checkPointUs = 500'000}}},
                    true,
                    {"Service stopped successfully"},
                    started,
                    "running",
                    1},
        // Down before the run, as the user or the system left it.
        StopperCase{"AnAlreadyStoppedServiceIsNeitherStoppedNorStarted",
                    sim::ServicesSetup{
                        .services = {{.name = L"audiosrv", .state = sim::ServiceState::Stopped}}},
                    true,
                    {"Service is already stopped."},
                    {},
                    "stopped",
                    0},
        awaitedStop("AServiceStoppingAlreadyIsAwaited", 0),
        awaitedStop("AServiceStoppingAlreadyIsAwaitedHoweverLateTheProgramLooks", 1'000'000),
        StopperCase{"AStopStillPendingAtTheRestartIsWaitedForAndTheServiceStarted",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv", .stopUs = 12'000'000}}},
                    true,
                    {"Wait timed out"},
                    started,
                    "running",
                    1,
                    0,
                    100,
                    0,
                    11'000'000},
        StopperCase{"AServiceThatNeverStopsTimesOutAfterTenSeconds",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                                     .waitHintMs = 3000,
                                                     .hangs = sim::ServiceSetup::Hang::Stop}}},
                    true,
                    {"Wait timed out"},
                    stillStopping,
                    "stop pending",
                    1},
        StopperCase{"TheTimeOutHoldsWhenTheTickCountWraps",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                                     .waitHintMs = 3000,
                                                     .hangs = sim::ServiceSetup::Hang::Stop}}},
                    true,
                    {"Wait timed out"},
                    stillStopping,
                    "stop pending",
                    1,
                    0xFFFFFFFF - 4000},
        StopperCase{"AWaitHintWithoutEndIsCutAtTheTimeOuts",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                                     .waitHintMs = 4294967295u,
                                                     .hangs = sim::ServiceSetup::Hang::Stop}}},
                    true,
                    {"Wait timed out"},
                    stillStopping,
                    "stop pending",
                    1},
        StopperCase{"AServiceThatWasNotStoppedIsNotStarted",
                    sim::ServicesSetup{.services = {}},
                    false,
                    {},
                    {},
                    "running",
                    0},
        StopperCase{"AServiceStayingStartPendingIsGivenUp",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                                     .waitHintMs = 2000,
                                                     .hangs = sim::ServiceSetup::Hang::Start,
                                                     .exitCode = 1077}}},
                    true,
                    {"Service stopped successfully"},
                    {"Service start pending...", "Service not started. ", "  Current State: 2",
                     "  Exit Code: 1077", "  Check Point: 1", "  Wait Hint: 2000"},
                    "start pending",
                    1},
        StopperCase{"AStartWhoseCheckPointGrowsForeverIsGivenUp",
                    sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                                     .waitHintMs = 2000,
                                                     .checkPointUs = 500'000,
                                                     .hangs = sim::ServiceSetup::Hang::Start}}},
                    true,
                    {"Service stopped successfully"},
                    {"Service start pending...", "Service not started. ", "  Current State: 2",
                     "  Exit Code: 0", "  Check Point: *", "  Wait Hint: 2000"},
                    "start pending",
                    1},
        StopperCase{
            "AFailingDependentDoesNotPreventTheStopControl",
            sim::ServicesSetup{.services = {{.name = L"audiosrv"},
                                            {.name = L"SonoMixer",
                                             .dependsOn = {L"audiosrv"},
                                             .faults = {{.call = sim::ServiceFault::Call::Control,
                                                         .error = 1061}}}}},
            true,
            {"ControlService failed (1051)"},
            {},
            "running",
            1},
        StopperCase{"WithoutAdministratorRightsNothingIsDone",
                    sim::ServicesSetup{.elevated = false},
                    true,
                    {"OpenSCManager failed (5)"},
                    {},
                    "running",
                    0},
        StopperCase{
            "OpenServiceFails",
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .faults = {{.call = sim::ServiceFault::Call::Open,
                                                         .error = 5,
                                                         .count = 2}}}}},
            true,
            {"OpenService failed (5)"},
            {},
            "running",
            0},
        StopperCase{
            "TheFirstQueryFails",
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .faults = {{.call = sim::ServiceFault::Call::Query,
                                                         .error = 6,
                                                         .count = 2}}}}},
            true,
            {"QueryServiceStatusEx failed (6)"},
            {},
            "running",
            0},
        StopperCase{
            "TheStopControlFails",
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .faults = {{.call = sim::ServiceFault::Call::Control,
                                                         .error = 1061}}}}},
            true,
            {"ControlService failed (1061)"},
            {},
            "running",
            1},
        StopperCase{
            "AQueryWhileStoppingFails",
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .stopUs = 3'000'000,
                                             .waitHintMs = 4000,
                                             .faults = {{.call = sim::ServiceFault::Call::Query,
                                                         .error = 31,
                                                         .skip = 1}}}}},
            true,
            {"QueryServiceStatusEx failed (31)"},
            started,
            "running",
            1},
        StopperCase{
            "StartServiceFails",
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .faults = {{.call = sim::ServiceFault::Call::Start,
                                                         .error = 1058}}}}},
            true,
            {"Service stopped successfully"},
            {"StartService failed (1058)"},
            "stopped",
            1},
        StopperCase{
            "AQueryWhileStartingFails",
            sim::ServicesSetup{.services = {{.name = L"audiosrv",
                                             .startUs = 30'000'000,
                                             .faults = {{.call = sim::ServiceFault::Call::Query,
                                                         .error = 31,
                                                         .skip = 3}}}}},
            true,
            {"Service stopped successfully"},
            {"Service start pending...", "QueryServiceStatusEx failed (31)",
             "Service not started. ", "  Current State: 2", "  Exit Code: 0", "  Check Point: 1",
             "  Wait Hint: 1000"},
            "start pending",
            1}),
    CaseName());

// SonoMixer takes 1.5 s to stop, so a stopper that did not wait for it would reach audiosrv too
// early.
TEST(StopperDependents, AreStoppedBeforeTheAudioServiceAndInactiveOnesAreLeftAlone) {
    const auto machine = installServices(sim::ServicesSetup{
        .services = {
            {.name = L"audiosrv", .stopUs = 1'000'000},
            {.name = L"SonoMixer", .stopUs = 1'500'000, .dependsOn = {L"audiosrv"}},
            {.name = L"Idle", .state = sim::ServiceState::Stopped, .dependsOn = {L"audiosrv"}}}});
    // Stays alive to the end of the test, since its destructor would start the services again and
    // the states below would no longer show the stop.
    sysaudio::ScopedAudioServiceStopper stopper;
    stopper.stopService();
    const QJsonObject mixer = serviceState(*machine, "SonoMixer");
    EXPECT_EQ(mixer["state"].toString().toStdString(), "stopped");
    // Counted and not judged by its state: Idle was stopped from the beginning, so only the count
    // shows that it was left alone.
    EXPECT_EQ(serviceState(*machine, "Idle")["stopControls"].toInt(), 0);
    // The last entry is the moment the mixer stopped, which holds because its state was just
    // checked. The comparison below allows equality, as both changes may fall at the same time.
    const double mixerStopped = mixer["history"].toArray().last()["atMs"].toDouble();
    const QJsonArray audio = serviceState(*machine, "audiosrv")["history"].toArray();
    EXPECT_LE(mixerStopped, audio[1]["atMs"].toDouble()); // audiosrv's stop pending
}

// The services in finalStates are looked up after the stopper is gone; one not named there is not
// checked.
struct DependentsCase {
    const char* name;
    sim::ServicesSetup services;
    QStringList startLines;
    std::vector<std::pair<const char*, const char*>> finalStates;
};

class Dependents : public testing::TestWithParam<DependentsCase> {};

// Each started dependent is announced by name, so the lines show the order as well as the success
// of the restarts.
TEST_P(Dependents, ThatWereStoppedAreStartedAgainAfterTheAudioService) {
    const DependentsCase& c = GetParam();
    const auto machine = installServices(c.services);
    LogLines log;
    {
        sysaudio::ScopedAudioServiceStopper stopper;
        stopper.stopService();
        // The stop lines are thrown away, so that the list compared below holds just what the
        // destructor logged.
        log.take();
    }
    expectLines(log.take(), c.startLines);
    for (const auto& [service, state] : c.finalStates)
        EXPECT_EQ(serviceState(*machine, service)["state"].toString().toStdString(), state)
            << service;
}

// Expected lines without a leading start of audiosrv mean that it was never stopped. That is so
// when Recorder refuses its control, and when Mixer needs 8 s to stop and outlasts the wait; the
// dependent that was sent down is started again all the same. In the slow case its stop has to end
// before the start can succeed. In the first case audiosrv comes up first, then Recorder, then
// Mixer, the reverse of the order in which they were stopped.
INSTANTIATE_TEST_SUITE_P(
    , Dependents,
    testing::Values(
        DependentsCase{
            "TheLastStoppedFirstAndInactiveOnesNot",
            sim::ServicesSetup{
                .services = {{.name = L"audiosrv", .startUs = 2'000'000, .checkPointUs = 500'000},
                             {.name = L"Mixer", .stopUs = 500'000, .dependsOn = {L"audiosrv"}},
                             {.name = L"Recorder", .startUs = 600'000, .dependsOn = {L"audiosrv"}},
                             {.name = L"Idle",
                              .state = sim::ServiceState::Stopped,
                              .dependsOn = {L"audiosrv"}}}},
            started + QStringList{"Starting dependent service Recorder"} + started +
                QStringList{"Starting dependent service Mixer"} + started,
            {{"Mixer", "running"}, {"Recorder", "running"}, {"Idle", "stopped"}}},
        DependentsCase{
            "OneThatRefusedToStopIsLeftAlone",
            sim::ServicesSetup{.services = {{.name = L"audiosrv"},
                                            {.name = L"Mixer", .dependsOn = {L"audiosrv"}},
                                            {.name = L"Recorder",
                                             .dependsOn = {L"audiosrv"},
                                             .faults = {{.call = sim::ServiceFault::Call::Control,
                                                         .error = 1061}}}}},
            QStringList{"Starting dependent service Mixer"} + started,
            {{"Mixer", "running"}, {"Recorder", "running"}}},
        DependentsCase{
            "OneStillStoppingIsWaitedFor",
            sim::ServicesSetup{
                .services = {{.name = L"audiosrv"},
                             {.name = L"Mixer", .stopUs = 8'000'000, .dependsOn = {L"audiosrv"}}}},
            QStringList{"Starting dependent service Mixer"} + started,
            {{"Mixer", "running"}}},
        DependentsCase{
            "OneThatCannotStartIsReported",
            sim::ServicesSetup{.services = {{.name = L"audiosrv"},
                                            {.name = L"Mixer",
                                             .dependsOn = {L"audiosrv"},
                                             .faults = {{.call = sim::ServiceFault::Call::Start,
                                                         .error = 1058}}}}},
            started + QStringList{"Starting dependent service Mixer", "StartService failed (1058)"},
            {{"audiosrv", "running"}, {"Mixer", "stopped"}}}),
    CaseName());

// The interval is a tenth of the wait hint, kept between 1 and 10 s: 4000 ms gives 400 and is
// raised to 1000, 200000 ms gives 20000 and is cut to 10000. Both cases therefore test a limit and
// not the plain tenth.
struct PollCase {
    const char* name;
    std::uint32_t waitHintMs;
    std::int64_t intervalMs;
};

class StopPending : public testing::TestWithParam<PollCase> {};

// The service hangs in its pending stop, so the stopper goes on querying until it times out and
// leaves a series of query times to measure.
TEST_P(StopPending, IsPolledEveryTenthOfTheWaitHintWithinOneToTenSeconds) {
    const auto machine = installServices({.services = {{.name = L"audiosrv",
                                                        .state = sim::ServiceState::StopPending,
                                                        .waitHintMs = GetParam().waitHintMs,
                                                        .hangs = sim::ServiceSetup::Hang::Stop}}});
    LogLines log;
    sysaudio::ScopedAudioServiceStopper stopper;
    stopper.stopService();
    // Confirms that the waiting ended by the time-out; only the last line is compared, as the
    // number of pending lines before it depends on the clock.
    EXPECT_EQ(log.take().last().toStdString(), "Service stop timed out.");
    // Read while the stopper is still alive, so the queries its destructor makes are not among
    // them.
    const auto times = machine->services().queryTimesUs(L"audiosrv");
    const std::int64_t interval = GetParam().intervalMs * 1000;
    // One gap needs two queries. With fewer the loop would compare nothing, so the test ends here.
    ASSERT_GE(times.size(), 2u);
    // Starts at the largest value so that the first gap replaces it. The lower limit applies to
    // each gap, but the upper one just to the shortest: a busy machine can stretch some gaps,
    // while a wrong interval stretches them all. For the two cases the upper limit is 3 s and 30
    // s.
    std::int64_t shortest = INT64_MAX;
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], interval);
        shortest = std::min(shortest, times[i] - times[i - 1]);
    }
    // Roomy: on the sped-up clock a few milliseconds of a loaded machine are whole seconds,
    // and polling at the wait hint itself (4 s, 200 s) still fails.
    EXPECT_LT(shortest, interval * 3);
}

INSTANTIATE_TEST_SUITE_P(, StopPending,
                         testing::Values(PollCase{"ShortWaitHint", 4000, 1000},
                                         PollCase{"LongWaitHint", 200000, 10000}),
                         CaseName());

} // namespace
