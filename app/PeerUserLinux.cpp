#include "app/PeerUser.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace app {

PeerUser PeerUser::ofThisProcess() {
    return PeerUser(QByteArray::number(geteuid()), getpid());
}

// Each end of a Unix socket holds the other's credentials: those of connect() on the server's
// side, those of listen() on the client's.
PeerUser PeerUser::ofServer(const QLocalSocket& socket) {
    return ofClient(socket);
}

PeerUser PeerUser::ofClient(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 ||
        getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return {};
    // A socket without a peer reports process 0 and user -1.
    if (credentials.pid == 0 || credentials.uid == static_cast<uid_t>(-1))
        return {};
    return PeerUser(QByteArray::number(credentials.uid), credentials.pid);
}

bool PeerUser::sameUserAs(const PeerUser& other) const {
    return isKnown() && other.isKnown() && user == other.user;
}

QString PeerUser::userName() const {
    return QString::fromLatin1(user);
}

} // namespace app
