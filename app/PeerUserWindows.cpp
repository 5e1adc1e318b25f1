/*
 * Finds the Windows user a process runs as and compares such users by SID. For a pipe, the system
 * first names the process at the other end; that process's token then yields the SID, whose raw
 * bytes become the stored user. A step that fails leaves the user empty, which counts as unknown
 * and matches nobody.
 */
#include "app/PeerUser.h"

#include <QLocalSocket>

#include <windows.h>

#include <sddl.h>

#include <memory>

namespace app {

namespace {

// unique_ptr skips its deleter for null, which is what OpenProcess returns on failure.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The SID of the user the process runs as; empty when the process or its token cannot be
// opened.
QByteArray userOfProcess(DWORD processId) {
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    HANDLE rawToken = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &rawToken))
        return {};
    const OwnedHandle token(rawToken);
    DWORD size = 0;
    // This first call is meant to fail: with no buffer it only reports the size needed, so success
    // or another error means there is nothing to read.
    if (GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return {};
    // new[] aligns the buffer for the record and the SID behind it.
    const auto buffer = std::make_unique<char[]>(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.get())->User.Sid;
    if (!IsValidSid(sid))
        return {};
    // Copies the bytes, since the SID lies inside the buffer that is freed on return.
    return QByteArray(static_cast<const char*>(sid), static_cast<int>(GetLengthSid(sid)));
}

using PipePeerQuery = BOOL(WINAPI*)(HANDLE, PULONG);

PeerUser ofPipePeer(const QLocalSocket& socket, PipePeerQuery peerProcessId) {
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG processId = 0;
    if (pipe == nullptr || pipe == INVALID_HANDLE_VALUE || !peerProcessId(pipe, &processId))
        return {};
    // The process ID is kept even when the user cannot be read, so a log line can still name the
    // process.
    return PeerUser(userOfProcess(processId), processId);
}

} // namespace

PeerUser PeerUser::ofThisProcess() {
    const DWORD processId = GetCurrentProcessId();
    return PeerUser(userOfProcess(processId), processId);
}

PeerUser PeerUser::ofServer(const QLocalSocket& socket) {
    return ofPipePeer(socket, GetNamedPipeServerProcessId);
}

PeerUser PeerUser::ofClient(const QLocalSocket& socket) {
    return ofPipePeer(socket, GetNamedPipeClientProcessId);
}

bool PeerUser::sameUserAs(const PeerUser& other) const {
    // Both known checks come first, so EqualSid is never handed an empty array instead of a SID.
    return isKnown() && other.isKnown() &&
           EqualSid(const_cast<char*>(user.constData()), const_cast<char*>(other.user.constData()));
}

QString PeerUser::userName() const {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<char*>(user.constData()), &text))
        return QStringLiteral("<unprintable SID>");
    const QString name = QString::fromWCharArray(text);
    // ConvertSidToStringSidW allocates the text, and the caller must release it with LocalFree.
    LocalFree(text);
    return name;
}

} // namespace app
