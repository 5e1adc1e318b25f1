// The configuration manager on the simulated machine: its live device tree.

#include "platform/DeviceManagement.h"

#include "platform/KernelObjects.h"
#include "platform/simulated/MachineAccess.h"
#include "platform/simulated/MultiString.h"

#include <algorithm>
#include <cstring>

using platform::simulated::MachineAccess;

// The location paths property is identified by this GUID together with number 37.
// CM_Get_DevNode_PropertyW compares both parts, and answers no other key.
const DEVPROPKEY DEVPKEY_Device_LocationPaths = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 37};

namespace {

// Checks the out pointer and looks the node up, then lets `answer` fill in the rest.
template <class Answer>
CONFIGRET withNode(const void* out, DEVINST handle, CONFIGRET missing, Answer answer) {
    // The pointer is tested before the handle, so a call with both wrong reports
    // CR_INVALID_POINTER.
    if (!out)
        return CR_INVALID_POINTER;
    const auto found = MachineAccess::current()->node(handle);
    // The caller picks the code for an unknown handle: CM_Get_DevNode_Status passes
    // CR_NO_SUCH_DEVNODE, the other callers CR_INVALID_DEVNODE.
    return found ? answer(*found) : missing;
}

} // namespace

CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) {
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    // The phantom flag is accepted but does not alter the lookup; any other bit is refused.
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
    return withNode(pdnDevInst, dnDevInst, CR_INVALID_DEVNODE, [&](const sim::DeviceNode& node) {
        // A parent of 0 marks a node with nothing above it, so a walk up the tree ends here, with
        // the output left untouched.
        if (node.parent == 0)
            return DWORD{CR_NO_SUCH_DEVNODE};
        *pdnDevInst = node.parent;
        return DWORD{CR_SUCCESS};
    });
}

CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG) {
    // The length leaves out the terminator: an ID of 20 characters gives 20, and CM_Get_Device_IDW
    // needs room for 21 to end it with a null.
    return withNode(pulLen, dnDevInst, CR_INVALID_DEVNODE, [&](const sim::DeviceNode& node) {
        *pulLen = static_cast<ULONG>(node.instanceId.size());
        return DWORD{CR_SUCCESS};
    });
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG) {
    return withNode(Buffer, dnDevInst, CR_INVALID_DEVNODE, [&](const sim::DeviceNode& node) {
        const std::wstring& id = node.instanceId;
        // Lengths are in characters. For an ID of 10, a BufferLen of 11 gets text and terminator,
        // 10 gets the text without a terminator and still succeeds, and 4 gets the first four
        // characters and CR_BUFFER_SMALL.
        const std::size_t count = std::min<std::size_t>(id.size(), BufferLen);
        std::copy_n(id.begin(), count, Buffer);
        if (count < BufferLen)
            Buffer[count] = L'\0';
        return count < id.size() ? DWORD{CR_BUFFER_SMALL} : DWORD{CR_SUCCESS};
    });
}

CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                       ULONG) {
    // withNode checks a single pointer, so the two are folded into one that is null if either is.
    const void* out = pulStatus && pulProblemNumber ? pulStatus : nullptr;
    return withNode(out, dnDevInst, CR_NO_SUCH_DEVNODE, [&](const sim::DeviceNode& node) {
        *pulStatus = node.status;
        *pulProblemNumber = node.problem;
        return DWORD{CR_SUCCESS};
    });
}

CONFIGRET WINAPI CM_Get_DevNode_PropertyW(DEVINST dnDevInst, const DEVPROPKEY* PropertyKey,
                                          DEVPROPTYPE* PropertyType, PBYTE PropertyBuffer,
                                          PULONG PropertyBufferSize, ULONG ulFlags) {
    // A null buffer is allowed with a size of 0, which is how a caller asks for the needed size. A
    // null PropertyBufferSize is left for withNode to refuse.
    if (!PropertyKey || !PropertyType ||
        (PropertyBufferSize && *PropertyBufferSize != 0 && !PropertyBuffer))
        return CR_INVALID_POINTER;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    return withNode(
        PropertyBufferSize, dnDevInst, CR_INVALID_DEVNODE, [&](const sim::DeviceNode& node) {
            const bool locationPaths = PropertyKey->fmtid == DEVPKEY_Device_LocationPaths.fmtid &&
                                       PropertyKey->pid == DEVPKEY_Device_LocationPaths.pid;
            if (!locationPaths || node.locationPaths.empty()) {
                *PropertyType = DEVPROP_TYPE_EMPTY;
                return DWORD{CR_NO_SUCH_VALUE};
            }
            const std::wstring list = platform::simulated::multiString(node.locationPaths);
            // The property's size is counted in bytes, so a list of 30 wide characters needs 60.
            const auto bytes = static_cast<ULONG>(list.size() * sizeof(WCHAR));
            *PropertyType = DEVPROP_TYPE_STRING_LIST;
            // PropertyBufferSize carries the capacity in and the needed size out, so the
            // comparison must come before the overwrite. A capacity of 0 for a 60-byte list
            // returns 60 with CR_BUFFER_SMALL, and a second call with 60 succeeds.
            const bool fits = *PropertyBufferSize >= bytes;
            *PropertyBufferSize = bytes;
            if (!fits)
                return DWORD{CR_BUFFER_SMALL};
            std::memcpy(PropertyBuffer, list.data(), bytes);
            return DWORD{CR_SUCCESS};
        });
}

DWORD WINAPI CMP_WaitNoPendingInstallEvents(DWORD dwTimeout) {
    // INFINITE becomes an empty optional, meaning no limit. Milliseconds are widened to 64 bits
    // before the multiplication, since 5,000,000 times 1000 would overflow a DWORD.
    const auto timeout =
        dwTimeout == INFINITE ? std::nullopt : std::optional(std::int64_t{dwTimeout} * 1000);
    return MachineAccess::current()->waitForNoPendingInstalls(timeout) ? WAIT_OBJECT_0
                                                                       : WAIT_TIMEOUT;
}
