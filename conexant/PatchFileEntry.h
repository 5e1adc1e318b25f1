#pragma once

#include "updater/FirmwareFamily.h"

#include <QString>

namespace conexant {

// Hands `add` the one entry a Conexant patch file yields, for the host's role; false when the
// Conexant library cannot read the file's patch information.
bool loadPatchFileEntry(const QString& path, quint16 vendorId, const updater::ImageSink& add);

} // namespace conexant
