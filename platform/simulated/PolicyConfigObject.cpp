/*
 * Checks the pointer and the role, then lets the machine's audio set the default; its refusal
 * becomes E_NOTFOUND.
 */
#include "platform/simulated/PolicyConfigObject.h"

namespace platform::simulated {

PolicyConfigObject::PolicyConfigObject(std::shared_ptr<sim::Machine> machine)
    : machine_(std::move(machine)) {}

HRESULT PolicyConfigObject::SetDefaultEndpoint(LPCWSTR wszDeviceId, ERole eRole) {
    if (!wszDeviceId)
        return E_POINTER;
    // Also refuses ERole_enum_count, which follows eCommunications.
    if (eRole < eConsole || eRole > eCommunications)
        return E_INVALIDARG;
    return machine_->audio().setDefault(wszDeviceId, eRole) ? S_OK : E_NOTFOUND;
}

} // namespace platform::simulated
