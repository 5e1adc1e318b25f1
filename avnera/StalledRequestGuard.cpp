#include "avnera/StalledRequestGuard.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <QtGlobal>

namespace avnera {

StalledRequestGuard::StalledRequestGuard(DWORD limitMs)
    : requestingThread(OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId()))
    , requestDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (requestingThread != nullptr && requestDone != nullptr)
        watcher = std::thread([this, limitMs] { watch(limitMs); });
}

StalledRequestGuard::~StalledRequestGuard() {
    if (watcher.joinable()) {
        SetEvent(requestDone);
        watcher.join();
    }
    if (requestDone != nullptr)
        CloseHandle(requestDone);
    if (requestingThread != nullptr)
        CloseHandle(requestingThread);
}

// Once the request has ended, a late cancellation finds nothing to cancel.
void StalledRequestGuard::watch(DWORD limitMs) const {
    if (WaitForSingleObject(requestDone, limitMs) != WAIT_TIMEOUT)
        return;
    qWarning("No answer from the device within %lu ms; request cancelled",
             static_cast<unsigned long>(limitMs));
    CancelSynchronousIo(requestingThread);
}

} // namespace avnera
