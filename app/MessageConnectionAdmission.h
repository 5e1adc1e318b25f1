#pragma once

class QLocalSocket;

namespace app {

// Whether a connection to the message server may stay: its process must run as the host's
// user (that of the process behind the command socket) or as this program's, since the host
// may run as another user than an elevated program. A refused connection is closed at once,
// scheduled for deletion and logged with a warning that names its process and user.
bool admitMessageConnection(QLocalSocket& connection, const QLocalSocket& commandSocket);

} // namespace app
