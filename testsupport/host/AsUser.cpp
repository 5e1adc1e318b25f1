// Test helper that acts as another user on the local sockets:
//   as-user UID connect NAME      connects to the local server NAME and writes what it receives
//                                 to standard output once the server has closed the connection
//   as-user UID listen NAME       serves NAME (open to every user), prints "listening" once it
//                                 does and keeps every connection; runs until it is killed
//   as-user UID run PROGRAM ARGS  runs the program
// Each first switches to user and group UID. Exit codes: 0 done, 1 usage, 2 the socket or the
// program failed, 3 the user could not be switched.

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool switchUser(const char* text) {
    bool valid = false;
    const uint id = QByteArray(text).toUInt(&valid);
    // A changed user leaves the process undumpable, which would keep the leak checker of a
    // sanitizer build from stopping its threads.
    return valid && setgroups(0, nullptr) == 0 && setgid(id) == 0 && setuid(id) == 0 &&
           prctl(PR_SET_DUMPABLE, 1) == 0;
}

int connectAndRead(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadOnly);
    if (!socket.waitForConnected(10000))
        return 2;
    QByteArray received;
    do
        received += socket.readAll();
    while (socket.waitForReadyRead(-1));
    received += socket.readAll();
    std::fwrite(received.constData(), 1, std::size_t(received.size()), stdout);
    return 0;
}

int listenAndKeep(const QString& name) {
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!server.listen(name))
        return 2;
    // The connections stay open as the server's children.
    QObject::connect(&server, &QLocalServer::newConnection,
                     [&server] { server.nextPendingConnection(); });
    std::puts("listening");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4)
        return 1;
    if (!switchUser(argv[1]))
        return 3;
    if (std::strcmp(argv[2], "run") == 0) {
        execv(argv[3], argv + 3);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString name = QString::fromLocal8Bit(argv[3]);
    if (std::strcmp(argv[2], "connect") == 0)
        return connectAndRead(name);
    if (std::strcmp(argv[2], "listen") == 0)
        return listenAndKeep(name);
    return 1;
}
