#include "system/ServiceHandle.h"

ServiceHandle::~ServiceHandle() {
    if (handle)
        CloseServiceHandle(handle);
}
