/*
 * Drives the service control functions against simulated services: listing dependents, stopping
 * and starting, and the errors of refused calls. The fixture installs the machine first and then
 * opens the manager, whose handle the tests use to open services. Time matters only for the slow
 * stop of "audiosrv", which the tests follow by sleeping on the machine's clock. The last test
 * builds its own machine, since the fixture needs administrator rights.
 */
#include "platform/ServiceControl.h"
#include "platform/KernelObjects.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "audiosrv" with one running and one stopped dependent, on a clock 100 times real time.
void installServices() {
    testsupport::MachineBuilder machine(100);
    // The stop takes 20 s of machine time, about 0.2 s of real time at this speed, and its check
    // point grows every 0.5 s.
    machine.addService(
        {.name = L"audiosrv", .stopUs = 20'000'000, .waitHintMs = 3000, .checkPointUs = 500'000});
    machine.addService(
        {.name = L"SonoMixer", .displayName = L"Sono Mixer", .dependsOn = {L"audiosrv"}});
    machine.addService(
        {.name = L"Idle", .state = sim::ServiceState::Stopped, .dependsOn = {L"audiosrv"}});
    machine.install();
}

// A failed query is reported but does not end the test; the caller then gets the zeroed record,
// whose state 0 equals none of the SERVICE_ states.
SERVICE_STATUS_PROCESS query(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                     reinterpret_cast<LPBYTE>(&status), sizeof(status), &needed));
    return status;
}

class ServiceControl : public testing::Test {
protected:
    // The services must be installed before the manager is opened, as the handle belongs to the
    // installed machine. If the ASSERT fails, the test body is skipped.
    void SetUp() override {
        installServices();
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override { CloseServiceHandle(manager); }

    // The caller owns the handle and closes it; a failed open gives null, which is not checked
    // here.
    SC_HANDLE open(const wchar_t* name, DWORD access = SERVICE_ALL_ACCESS) {
        return OpenServiceW(manager, name, access);
    }

    SC_HANDLE manager = nullptr;
};

TEST_F(ServiceControl, DependentsAreEnumeratedInTwoCallsWithTheirStringsInTheBuffer) {
    const SC_HANDLE audio = open(L"audiosrv");
    DWORD needed = 0;
    // Starts at a wrong value so that the check for 0 below proves the failing call wrote it.
    DWORD count = 7;
    EXPECT_FALSE(EnumDependentServicesW(audio, SERVICE_ACTIVE, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MORE_DATA});
    EXPECT_EQ(count, 0u);
    // One record plus both strings with their terminators: "SonoMixer" takes 9 + 1 characters and
    // "Sono Mixer" 10 + 1. The stopped "Idle" is not counted, as only active services were asked
    // for.
    EXPECT_EQ(needed, sizeof(ENUM_SERVICE_STATUSW) + (10 + 11) * sizeof(WCHAR));

    // Four records give more room than `needed`, suitably aligned; the strings lie behind the
    // record in the same buffer, so the vector must outlive their use.
    std::vector<ENUM_SERVICE_STATUSW> records(4);
    ASSERT_TRUE(
        EnumDependentServicesW(audio, SERVICE_ACTIVE, records.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::wstring(records[0].lpServiceName), L"SonoMixer");
    EXPECT_EQ(std::wstring(records[0].lpDisplayName), L"Sono Mixer");
    EXPECT_EQ(records[0].ServiceStatus.dwCurrentState, DWORD{SERVICE_RUNNING});

    ASSERT_TRUE(EnumDependentServicesW(audio, SERVICE_INACTIVE, records.data(),
                                       sizeof(ENUM_SERVICE_STATUSW) * 4, &needed, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::wstring(records[0].lpServiceName), L"Idle");
    CloseServiceHandle(audio);
}

TEST_F(ServiceControl, StoppingMovesThroughStopPendingWithGrowingCheckPoints) {
    const SC_HANDLE mixer = open(L"SonoMixer");
    const SC_HANDLE audio = open(L"audiosrv");
    SERVICE_STATUS status{};
    // "SonoMixer" depends on "audiosrv" and is running, so it has to be stopped first. It has no
    // stop time of its own and is stopped when the call returns.
    EXPECT_FALSE(ControlService(audio, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_DEPENDENT_SERVICES_RUNNING});
    ASSERT_TRUE(ControlService(mixer, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, DWORD{SERVICE_STOPPED});

    ASSERT_TRUE(ControlService(audio, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, DWORD{SERVICE_STOP_PENDING});
    EXPECT_EQ(status.dwWaitHint, 3000u);
    EXPECT_EQ(status.dwCheckPoint, 1u);
    // After 1000 ms at 500 ms a step the check point has grown by 2, from 1 to at least 3.
    Sleep(1000);
    const SERVICE_STATUS_PROCESS later = query(audio);
    EXPECT_EQ(later.dwCurrentState, DWORD{SERVICE_STOP_PENDING});
    EXPECT_GE(later.dwCheckPoint, 3u);
    // Together with the first sleep this makes 20000 ms, the whole stop time of "audiosrv".
    Sleep(19000);
    EXPECT_EQ(query(audio).dwCurrentState, DWORD{SERVICE_STOPPED});
    EXPECT_EQ(query(audio).dwProcessId, 0u);

    EXPECT_FALSE(ControlService(audio, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SERVICE_NOT_ACTIVE});
    ASSERT_TRUE(StartServiceW(audio, 0, nullptr));
    EXPECT_EQ(query(audio).dwCurrentState, DWORD{SERVICE_RUNNING});
    EXPECT_FALSE(StartServiceW(audio, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SERVICE_ALREADY_RUNNING});
    CloseServiceHandle(audio);
    CloseServiceHandle(mixer);
}

TEST_F(ServiceControl, CallsFailWithTheSystemsErrors) {
    // The name is in capitals on purpose: service names are found regardless of case. The handle
    // carries the query right alone, so the stop below is refused although the user is an
    // administrator.
    const SC_HANDLE queryOnly = open(L"AUDIOSRV", SERVICE_QUERY_STATUS);
    ASSERT_NE(queryOnly, nullptr);
    SERVICE_STATUS status{};
    EXPECT_FALSE(ControlService(queryOnly, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});

    SERVICE_STATUS_PROCESS record{};
    DWORD needed = 0;
    // 8 bytes are too few for the record; the call must still report the full size.
    EXPECT_FALSE(QueryServiceStatusEx(queryOnly, SC_STATUS_PROCESS_INFO,
                                      reinterpret_cast<LPBYTE>(&record), 8, &needed));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    EXPECT_EQ(needed, sizeof(SERVICE_STATUS_PROCESS));

    EXPECT_TRUE(CloseServiceHandle(queryOnly));
    EXPECT_FALSE(CloseServiceHandle(queryOnly));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

// Not a test of the fixture, whose SetUp demands a manager with all access, the very thing refused
// here. No service is added, so "audiosrv" is one the machine has by itself.
TEST(ServiceControlOfUsers, OnlyReadingRightsAreGrantedWithoutAdministratorRights) {
    testsupport::MachineBuilder machine(1);
    machine.settings().services.elevated = false;
    machine.install();
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    // The right to stop is refused when the service is opened, before any control is sent.
    EXPECT_EQ(OpenServiceW(manager, L"audiosrv", SERVICE_STOP), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    const SC_HANDLE audio = OpenServiceW(manager, L"audiosrv", SERVICE_QUERY_STATUS);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(query(audio).dwCurrentState, DWORD{SERVICE_RUNNING});
    CloseServiceHandle(audio);
    CloseServiceHandle(manager);
}

} // namespace
