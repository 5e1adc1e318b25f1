#pragma once

#include "platform/ServiceControl.h"

namespace sysaudio {

// A service control manager handle, closed when this goes.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle)
        : handle(handle) {}
    ~ServiceHandle();
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    SC_HANDLE get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

private:
    SC_HANDLE handle;
};

} // namespace sysaudio
