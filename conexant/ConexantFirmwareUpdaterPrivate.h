#pragma once

#include "conexant/PassProgress.h"
#include "cxaudio/core/CxHidInterface.h"
#include "cxaudio/core/CxTransferResult.h"
#include "cxaudio/core/SpimemInfoRecord.h"
#include "cxaudio/device/CxAudioHidDevice.h"
#include "cxaudio/interfaces/ICxAudioHidDev.h"
#include "cxaudio/s37/PatchFileInfo.h"
#include "cxaudio/sfs/SfsImageInfo.h"
#include "updater/TargetDevice.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace conexant {

class ConexantFirmwareUpdater;

// The state and work of a ConexantFirmwareUpdater: the whole update runs in flashDevice(), on
// the calling thread, and the owner's signals are emitted from there.
class ConexantFirmwareUpdaterPrivate : public QObject {
public:
    ConexantFirmwareUpdaterPrivate(ConexantFirmwareUpdater* owner,
                                   const updater::TargetDevice& target,
                                   const QString& firmwarePath);

    void flashDevice();
    // From any thread: the program is ending. A chip that answers is still written whole; one
    // that stopped answering is given up at its first stalled write.
    void abandon();

private:
    bool patchFileFitsTarget();
    bool connectDevice();
    bool readDeviceInfo();
    bool upgrade();
    // The status of the CX20805's preparation: its flash must hold the SFS image.
    std::int32_t prepareSfsUpgrade();
    std::int32_t readFlashLayout(cxaudio::SpimemInfoRecord& flash);
    bool flashHoldsImage(const cxaudio::SfsImageInfo& image) const;
    void reportPatchFailure(std::int32_t status);
    void restartIfRequired();
    static int reportProgress(void* context, std::uint32_t processed,
                              cxaudio::CxTransferResult* result);

    ConexantFirmwareUpdater* owner;
    QString firmwarePath;
    updater::TargetDevice target;
    std::unique_ptr<cxaudio::CxHidInterface> deviceInfo;
    std::unique_ptr<cxaudio::PatchFileInfo> patchInfo;
    std::shared_ptr<cxaudio::CxAudioHidDevice> device;
    // Guards `device` against abandon(), and whether it was called.
    std::mutex abandonLock;
    bool abandoned = false;
    bool abortRequested = false;
    std::optional<PassProgress> progress;
    int lastPercentSent = -1;
};

} // namespace conexant
