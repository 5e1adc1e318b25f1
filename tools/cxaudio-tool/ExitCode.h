#pragma once

// What cxaudio-tool's exit code tells a script.
enum ExitCode : int {
    ExitSuccess = 0,
    // The library answered with a failure status; its text is on standard error.
    ExitLibraryFailure = 1,
    // The command line cannot be used: a bad option or number, a missing file.
    ExitUsage = 2,
};
