// Presses Ctrl+C on the console of the process given, as a user would: joins that console (a
// process has at most one, so it leaves its own first), keeps itself out of the event's way and
// raises the event for every process on the console. A helper of its own, so that the tests never
// change the console of the process that runs them.
//
//     send-console-ctrl PROCESS-ID
//
// Exit code 0 once the event is raised, else the Windows error of the step that failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

int failed(const char* step) {
    const DWORD error = GetLastError();
    std::fprintf(stderr, "%s failed (%lu)\n", step, static_cast<unsigned long>(error));
    return error != 0 ? int(error) : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: send-console-ctrl PROCESS-ID\n");
        return 1;
    }
    FreeConsole();
    if (!AttachConsole(std::strtoul(argv[1], nullptr, 10)))
        return failed("AttachConsole");
    if (!SetConsoleCtrlHandler(nullptr, TRUE))
        return failed("SetConsoleCtrlHandler");
    // Group 0: every process on the console, this one (which ignores it) among them.
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        return failed("GenerateConsoleCtrlEvent");
    return 0;
}
