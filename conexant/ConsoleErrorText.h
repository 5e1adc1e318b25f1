#pragma once

#include <string>

namespace conexant {

// Writes `text` as it stands to the console's error stream, the wide one where the system has
// it. The narrow standard streams may be redirected to the host; this text stays on the console.
void writeConsoleError(const std::wstring& text);

} // namespace conexant
