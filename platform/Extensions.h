#pragma once

// What our platform offers beyond the Windows API. On Windows these do nothing; on the
// simulated PC they tie the program to the machine it runs on.

namespace platform {

#ifdef _WIN32
inline double machineClockSpeed() {
    return 1.0;
}
inline void startProcess() {}
inline void endProcess() {}
#else
// How many times faster than real time the machine's clock runs (1 on a real PC). Only waits
// that must follow the machine's clock and are not made through the platform use it.
double machineClockSpeed();
// Called first thing as the program starts: the simulated machine is built from its scenario
// now, so that a scenario with a mistake ends the process (exit code 70, the reason on standard
// error) before the program does anything.
void startProcess();
// Called once as the program ends: the simulated machine writes its final state.
void endProcess();
#endif

} // namespace platform
