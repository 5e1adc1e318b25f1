#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Which of the process's threads sleeps: a test waits for a thread to block, as the condition
// for a hand-over that has to wake it, instead of for a fixed time.
namespace testsupport {

inline pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Whether the thread is blocked in the kernel ('S' in its status line).
inline bool isAsleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which ends with the last ')'.
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

inline void waitUntilAsleep(pid_t thread) {
    while (!isAsleep(thread))
        std::this_thread::yield();
}

} // namespace testsupport
