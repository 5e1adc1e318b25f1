/*
 * Checks that the service manager opens with connect rights and reports an unknown service by its
 * error code.
 */
#include "platform/ServiceControl.h"
#include "platform/KernelObjects.h"
#include "tests/platform/shared/TestPc.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceManager, AnUnknownServiceIsReportedAsNotExisting) {
    test_pc::startWithoutDevices();
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr) << GetLastError();
    EXPECT_EQ(OpenServiceW(manager, L"NoSuchService", SERVICE_QUERY_STATUS), nullptr);
    // Read before the manager is closed, since a later call may change the last error.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SERVICE_DOES_NOT_EXIST});
    EXPECT_TRUE(CloseServiceHandle(manager));
}

} // namespace
