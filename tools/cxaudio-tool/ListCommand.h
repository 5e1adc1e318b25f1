#pragma once

// `list`: one line per Conexant device found, with its family class, chip code, chip version
// and firmware version.
class ListCommand {
public:
    int Run();
};
