#pragma once

namespace sim {

// Facts about the system the program's process runs on.
struct ProcessFacts {
    enum class Wow64Query {
        Present, // kernel32 exports IsWow64Process and it answers
        Missing, // kernel32 has no IsWow64Process
        Failing, // IsWow64Process exists but fails
    };

    // The program is a 32-bit process; on 64-bit Windows it runs under WOW64.
    bool windows64 = true;
    Wow64Query wow64Query = Wow64Query::Present;
};

} // namespace sim
