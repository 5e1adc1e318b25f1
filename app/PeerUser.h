#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>

class QLocalSocket;

namespace app {

// The user a process runs as: this program's, or that of the process at the other end of a
// local socket. A user the system cannot tell is unknown, and an unknown user is the same as
// nobody, itself included.
class PeerUser {
public:
    PeerUser() = default;
    // user: the system's own form of it (the uid in decimal, or the SID's bytes), empty when
    // unknown; processId: 0 when unknown.
    PeerUser(QByteArray user, qint64 processId)
        : user(std::move(user))
        , processId(processId) {}

    static PeerUser ofThisProcess();
    // The process whose server the socket connected to.
    static PeerUser ofServer(const QLocalSocket& socket);
    // The process that connected the socket to our server.
    static PeerUser ofClient(const QLocalSocket& socket);

    bool isKnown() const { return !user.isEmpty(); }
    bool sameUserAs(const PeerUser& other) const;
    // The process and its user as far as they are known, for log lines.
    QString description() const;

private:
    QString userName() const;

    QByteArray user;
    qint64 processId = 0;
};

} // namespace app
