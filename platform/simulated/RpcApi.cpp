// UUIDs of the RPC runtime on the simulated machine: random ones (version 4).

#include "platform/RpcRuntime.h"

#include <cwchar>
#include <random>

RPC_STATUS RPC_ENTRY UuidCreate(UUID* Uuid) {
    if (!Uuid)
        return RPC_S_INVALID_ARG;
    // Each thread seeds its own engine once, so calls need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    const std::uint64_t high = engine();
    const std::uint64_t low = engine();
    Uuid->Data1 = static_cast<unsigned int>(high >> 32);
    Uuid->Data2 = static_cast<unsigned short>(high >> 16);
    // The top four bits become the version: 0xABCD turns into 0x4BCD.
    Uuid->Data3 = static_cast<unsigned short>((high & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        Uuid->Data4[i] = static_cast<unsigned char>(low >> (8 * i));
    // The top two bits become 10, the variant of standard UUIDs, so the byte lies between 0x80 and
    // 0xBF: 0xFF turns into 0xBF.
    Uuid->Data4[0] = static_cast<unsigned char>((Uuid->Data4[0] & 0x3F) | 0x80);
    return RPC_S_OK;
}

RPC_STATUS RPC_ENTRY UuidToStringW(UUID* Uuid, RPC_WSTR* StringUuid) {
    if (!Uuid || !StringUuid)
        return RPC_S_INVALID_ARG;
    // 32 hex digits and 4 hyphens. The buffer has one more place for the NUL, and the caller gives
    // it back through RpcStringFreeW, which matches this new[].
    constexpr std::size_t length = 36;
    auto* text = new WCHAR[length + 1];
    const unsigned char* d = Uuid->Data4;
    std::swprintf(text, length + 1, L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  Uuid->Data1, Uuid->Data2, Uuid->Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                  d[7]);
    *StringUuid = text;
    return RPC_S_OK;
}

RPC_STATUS RPC_ENTRY RpcStringFreeW(RPC_WSTR* String) {
    if (!String)
        return RPC_S_INVALID_ARG;
    // The pointer is left as it was, as the system does.
    delete[] * String;
    return RPC_S_OK;
}
