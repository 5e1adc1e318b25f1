#pragma once

#include <QString>

namespace firmware {

// True when the path names an existing regular file that may be read. Only the file's entry is
// looked at, never the file itself: opening a FIFO waits for a writer, and a device may never
// answer.
bool isReadableRegularFile(const QString& path);

} // namespace firmware
