#pragma once

namespace hid {

// The kind of report a length or a buffer is meant for.
enum HidReportType : int { Input = 0, Output = 1, Feature = 2 };

} // namespace hid
