#pragma once

#include "platform/WindowMessages.h"

#include <optional>
#include <string>

namespace detect {

// The one window class of every detector in the process, registered when the first needs it
// and kept until the process ends: a class per detector would pile up with each one, and a
// class unregistered by one detector could still be in use by another's window. Named by a new
// UUID, a name no other part of the process uses. None when it cannot be registered.
std::optional<std::wstring> DetectorWindowClass(HINSTANCE module, WNDPROC procedure);

} // namespace detect
