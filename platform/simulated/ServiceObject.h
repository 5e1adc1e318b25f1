#pragma once

#include "platform/WindowsTypes.h"
#include "platform/simulated/KernelObject.h"

#include <string>

namespace platform::simulated {

// What a service control manager handle stands for: the manager itself (no service name) or
// one service, with the rights it was opened with.
struct ServiceObject : public KernelObject {
    ServiceObject(std::wstring service, DWORD access)
        : service(std::move(service))
        , access(access) {}

    const std::wstring service;
    const DWORD access;
};

} // namespace platform::simulated
