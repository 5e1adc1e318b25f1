#pragma once

#include <chrono>
#include <thread>

namespace hid {

// How long a thread that hands work to another spins for the answer before it sleeps: about a
// round trip to a device through another thread, so that a hand-over rarely costs a wake-up,
// yet short enough not to hold a core while nothing comes.
inline constexpr std::chrono::microseconds spinTime{50};

inline void relaxCore() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until `done` holds or spinTime has passed; whether it holds. Between short bursts of
// polling it yields, so a thread it waits for on a busy core gets to run.
template <typename Condition> bool spinUntil(Condition done) {
    constexpr int pollsPerBurst = 256;
    const auto deadline = std::chrono::steady_clock::now() + spinTime;
    for (;;) {
        for (int poll = 0; poll < pollsPerBurst; ++poll) {
            if (done())
                return true;
            relaxCore();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::yield();
    }
}

} // namespace hid
