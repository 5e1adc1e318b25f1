/*
 * Looks IsWow64Process up by name, as a program must that also runs where kernel32 lacks it, and
 * checks both the lookup and the answer. Each case describes the process in the machine's
 * settings, which are filled in before the machine is installed.
 */
#include "platform/KernelObjects.h"
#include "platform/ProcessModules.h"
#include "testsupport/machine/MachineBuilder.h"

#include <gtest/gtest.h>

namespace {

// Where `resolved` is false the test ends after the lookup, so `succeeds` and `wow64` are not
// compared.
struct Wow64Case {
    const char* name;
    sim::ProcessFacts system;
    bool resolved;
    BOOL succeeds;
    BOOL wow64;
};

class Wow64 : public testing::TestWithParam<Wow64Case> {};

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);

TEST_P(Wow64, IsResolvedFromKernel32AtRunTime) {
    testsupport::MachineBuilder machine(1);
    machine.settings().process = GetParam().system;
    machine.install();
    const HMODULE kernel32 = GetModuleHandleW(L"KERNEL32.dll");
    ASSERT_NE(kernel32, nullptr);
    // The step through a plain function pointer avoids compiler warnings about casts between
    // unlike function types.
    const auto query = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process")));
    ASSERT_EQ(query != nullptr, GetParam().resolved);
    if (!query)
        return;
    BOOL wow64 = FALSE;
    EXPECT_EQ(query(GetCurrentProcess(), &wow64), GetParam().succeeds);
    EXPECT_EQ(wow64, GetParam().wow64);
}

// With the empty prefix a case is called Wow64.IsResolvedFromKernel32AtRunTime/Missing.
INSTANTIATE_TEST_SUITE_P(
    , Wow64,
    testing::Values(
        Wow64Case{"On64BitWindows", {}, true, TRUE, TRUE},
        Wow64Case{"On32BitWindows", {.windows64 = false}, true, TRUE, FALSE},
        Wow64Case{
            "Missing", {.wow64Query = sim::ProcessFacts::Wow64Query::Missing}, false, FALSE, FALSE},
        Wow64Case{
            "Failing", {.wow64Query = sim::ProcessFacts::Wow64Query::Failing}, true, FALSE, FALSE}),
    [](const auto& info) { return info.param.name; });

} // namespace
