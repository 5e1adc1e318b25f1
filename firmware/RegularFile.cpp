/*
 * Tests a path through QFileInfo, which follows a symbolic link to its target.
 */
#include "firmware/RegularFile.h"

#include <QFileInfo>

namespace firmware {

bool isReadableRegularFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

} // namespace firmware
