/*
 * Closes the owned handle on destruction, skipping the null of a failed open.
 */
#include "system/ServiceHandle.h"

namespace sysaudio {

ServiceHandle::~ServiceHandle() {
    if (handle)
        CloseServiceHandle(handle);
}

} // namespace sysaudio
