#include "hid/HandleSource.h"

#include "hid/WindowsEventHandler.h"

void HandleSource::cancelTransfersOn(HANDLE handle) {
    WindowsEventHandler::instance().cancelRequestsOn(handle);
}
