/*
 * Matches the user of the connecting process against the command server's user, then against this
 * program's, and drops the connection when neither fits.
 */
#include "app/MessageConnectionAdmission.h"

#include "app/PeerUser.h"

#include <QDebug>
#include <QLocalSocket>

namespace app {

bool admitMessageConnection(QLocalSocket& connection, const QLocalSocket& commandSocket) {
    const PeerUser peer = PeerUser::ofClient(connection);
    // An unknown peer equals nobody, so a connection whose user cannot be determined is refused
    // too.
    if (peer.sameUserAs(PeerUser::ofServer(commandSocket)) ||
        peer.sameUserAs(PeerUser::ofThisProcess()))
        return true;
    qWarning().noquote() << QStringLiteral("Message server refused %1: only the host's user and "
                                           "this program's may connect")
                                .arg(peer.description());
    connection.abort();
    connection.deleteLater();
    return false;
}

} // namespace app
