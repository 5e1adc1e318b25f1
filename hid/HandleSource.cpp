/*
 * Forwards a source's request to cancel transfers to the WindowsEventHandler instance.
 */
#include "hid/HandleSource.h"

#include "hid/WindowsEventHandler.h"

namespace hid {

void HandleSource::cancelTransfersOn(HANDLE handle) {
    WindowsEventHandler::instance().cancelRequestsOn(handle);
}

} // namespace hid
