#include "conexant/PatchFileEntry.h"

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/device/GetPatchFileInfo.h"
#include "updater/DeviceRole.h"

namespace conexant {

// The entry only stands for the host's image: the updater hands the file itself to the library,
// so its data is the file's patch information.
bool loadPatchFileEntry(const QString& path, quint16, const updater::ImageSink& add) {
    cxaudio::PatchFileInfo info;
    if (cxaudio::GetPatchFileInfo(path.toStdWString().c_str(), &info) != cxaudio::StatusOk)
        return false;
    const QString version =
        QString("%1.%2").arg(info.firmwareMajor).arg(info.firmwareMinor, 2, 10, QChar('0'));
    const QByteArray data(reinterpret_cast<const char*>(&info), sizeof info);
    return add({data, version, info.productId, static_cast<int>(updater::DeviceRole::Host)});
}

} // namespace conexant
