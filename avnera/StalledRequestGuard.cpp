#include "avnera/StalledRequestGuard.h"

#include "platform/DeviceFiles.h"
#include "platform/KernelObjects.h"

#include <QtGlobal>

namespace avnera {

namespace {

constexpr DWORD cancelAgainMs = 100;

} // namespace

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

// A cancellation reaches only a request under way: one that the requesting thread, held up,
// has not made yet when the limit passes would stall for ever. So it is cancelled again until the
// request has ended; once it has, nothing is left to cancel.
void StalledRequestGuard::watch(DWORD limitMs) const {
    if (WaitForSingleObject(requestDone, limitMs) != WAIT_TIMEOUT)
        return;
    qWarning("No answer from the device within %lu ms; request cancelled",
             static_cast<unsigned long>(limitMs));
    do
        CancelSynchronousIo(requestingThread);
    while (WaitForSingleObject(requestDone, cancelAgainMs) == WAIT_TIMEOUT);
}

} // namespace avnera
