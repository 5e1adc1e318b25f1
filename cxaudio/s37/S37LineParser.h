#pragma once

// Reads one S37 record line: "S3" data records with their address, data and checksum, "S7" end
// records. Every other line is invalid, and the reason is logged as an S37 error.

#include "cxaudio/s37/S37Line.h"
#include "cxaudio/s37/S37Record.h"

namespace cxaudio {

enum class S37LineKind { DataRecord, EndRecord, Invalid };

// Fills `record` for a data record; an end record is not read any further. The errors are logged
// under the name of the operation that reads the line.
S37LineKind ParseS37Line(const S37Line& line, S37Record& record,
                         const char* operation = "ApplyPatch");

} // namespace cxaudio
