/*
 * Checks what a process can ask about itself: the path of its executable, its loaded modules and
 * the functions they export, with the error code each failed lookup leaves behind.
 */
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "tests/platform/shared/TestPc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Process : public testing::Test {
protected:
    void SetUp() override { test_pc::startWithoutDevices(); }
};

TEST_F(Process, TheModuleFileNameIsTheExecutablesPathAndTooSmallABufferIsReported) {
    wchar_t path[MAX_PATH]{};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_NE(std::wstring(path).find(L"platform_tests"), std::wstring::npos);
    wchar_t shortPath[4]{};
    // A buffer of 4 gets 3 characters and the terminator, and the call returns the buffer size,
    // not the length needed. That is why 3 characters are compared below.
    EXPECT_EQ(GetModuleFileNameW(nullptr, shortPath, 4), 4u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    EXPECT_EQ(std::wstring(shortPath, 3), std::wstring(path, 3));
}

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);

TEST_F(Process, Kernel32IsFoundAndOnlyItsOwnFunctionsResolve) {
    EXPECT_EQ(GetModuleHandleW(L"NoSuchModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MOD_NOT_FOUND});
    const HMODULE kernel32 = GetModuleHandleW(L"KERNEL32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PROC_NOT_FOUND});
    // The detour through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    const auto query = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process")));
    ASSERT_NE(query, nullptr);
    // Neither TRUE nor FALSE, so a call that succeeds without writing its result is caught.
    BOOL wow64 = -1;
    EXPECT_TRUE(query(GetCurrentProcess(), &wow64));
    EXPECT_TRUE(wow64 == TRUE || wow64 == FALSE);
}

} // namespace
