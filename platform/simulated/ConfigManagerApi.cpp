// The configuration manager on the simulated machine: its live device tree.

#include "platform/DeviceManagement.h"

#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"

#include <algorithm>

using platform::simulated::MachineAccess;

namespace {

std::optional<sim::DeviceNode> node(DEVINST handle) {
    return MachineAccess::current()->node(handle);
}

} // namespace

CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) {
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    if ((ulFlags & ~ULONG{CM_LOCATE_DEVNODE_PHANTOM}) != 0)
        return CR_INVALID_FLAG;
    const auto machine = MachineAccess::current();
    // No ID, or an empty one, names the root of the tree.
    const auto found = pDeviceID && *pDeviceID ? machine->findInstance(pDeviceID)
                                               : machine->node(sim::DeviceTree::root);
    if (!found)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = found->handle;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG) {
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    const auto found = node(dnDevInst);
    if (!found)
        return CR_INVALID_DEVNODE;
    if (found->parent == 0)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = found->parent;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG) {
    if (!pulLen)
        return CR_INVALID_POINTER;
    const auto found = node(dnDevInst);
    if (!found)
        return CR_INVALID_DEVNODE;
    *pulLen = static_cast<ULONG>(found->instanceId.size());
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG) {
    if (!Buffer)
        return CR_INVALID_POINTER;
    const auto found = node(dnDevInst);
    if (!found)
        return CR_INVALID_DEVNODE;
    const std::wstring& id = found->instanceId;
    const std::size_t count = std::min<std::size_t>(id.size(), BufferLen);
    std::copy_n(id.begin(), count, Buffer);
    if (count < BufferLen)
        Buffer[count] = L'\0';
    return count < id.size() ? CR_BUFFER_SMALL : CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                       ULONG) {
    if (!pulStatus || !pulProblemNumber)
        return CR_INVALID_POINTER;
    const auto found = node(dnDevInst);
    if (!found)
        return CR_NO_SUCH_DEVNODE;
    *pulStatus = found->status;
    *pulProblemNumber = found->problem;
    return CR_SUCCESS;
}

DWORD WINAPI CMP_WaitNoPendingInstallEvents(DWORD dwTimeout) {
    const auto timeout =
        dwTimeout == INFINITE ? std::nullopt : std::optional(std::int64_t{dwTimeout} * 1000);
    return MachineAccess::current()->waitForNoPendingInstalls(timeout) ? WAIT_OBJECT_0
                                                                       : WAIT_TIMEOUT;
}
