#pragma once

// The RPC runtime's UUIDs: a new UUID and its text form.

#include "platform/WindowsTypes.h"

#ifdef _WIN32
#include <rpc.h>
#else

#define RPC_ENTRY

typedef GUID UUID;
typedef LONG RPC_STATUS;
// Windows declares it as unsigned short*, which is its wide character; ours is wchar_t.
typedef WCHAR* RPC_WSTR;

#define RPC_S_OK 0
#define RPC_S_OUT_OF_MEMORY 14L
#define RPC_S_INVALID_ARG 87L
#define RPC_S_UUID_NO_ADDRESS 1739L
#define RPC_S_UUID_LOCAL_ONLY 1824L

RPC_STATUS RPC_ENTRY UuidCreate(UUID* Uuid);
// Documented as taking a const UUID*; mingw-w64 declares UUID*, so code written here must pass
// one that is not const.
RPC_STATUS RPC_ENTRY UuidToStringW(UUID* Uuid, RPC_WSTR* StringUuid);
RPC_STATUS RPC_ENTRY RpcStringFreeW(RPC_WSTR* String);

#endif
