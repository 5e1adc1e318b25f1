/*
 * Runs sonoflash as a child process and drives it over two local sockets: commands go out on a
 * server opened here, and messages come in from a server that sonoflash opens. Once sonoflash
 * connects, the session sends "start" and then polls for messages, which feed the display and the
 * per-target state. When the run has ended, or has gone silent after a first finished line, it
 * sends "close". The child's exit then sets this program's exit code, unless fail() has ended the
 * session before.
 */
#include "tools/sonoflash-host/HostSession.h"

#include "tools/hostlink/CommandFrame.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

namespace {

constexpr int pollIntervalMs = 200;

void printError(const QString& text) {
    std::fprintf(stderr, "sonoflash-host: %s\n", qPrintable(text));
}

} // namespace

// The process ID in both server names keeps hosts that run side by side apart.
HostSession::HostSession(const Settings& settings, QObject* parent)
    : QObject(parent)
    , settings(settings)
    , commandServerName(
          QStringLiteral("sonoflash-host-%1-commands").arg(QCoreApplication::applicationPid()))
    , messageServerName(
          QStringLiteral("sonoflash-host-%1-messages").arg(QCoreApplication::applicationPid()))
    , commandServer(new QLocalServer(this))
    , messageSocket(new QLocalSocket(this))
    , display(stdout)
    , targets(settings.targetPids) {
    // Has to be set before listen(), which start() calls, to take effect.
    commandServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(commandServer, &QLocalServer::newConnection, this, &HostSession::onSonoflashConnected);
    connect(messageSocket, &QLocalSocket::readyRead, this, &HostSession::onMessagesArrived);
    connect(&sonoflash, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &HostSession::onSonoflashFinished);
    connect(&sonoflash, &QProcess::errorOccurred, this, &HostSession::onSonoflashError);
    pollTimer.setInterval(pollIntervalMs);
    connect(&pollTimer, &QTimer::timeout, this, [this] { sendCommand("pendingMessagesRequest"); });
    abortTimer.setSingleShot(true);
    connect(&abortTimer, &QTimer::timeout, this, [this] {
        // Remembered so that an exit without a finished line is not reported as an early exit.
        aborted = true;
        sendCommand("abort");
    });
    // Not started here: onFinishedLine starts it, and from then on each message restarts it.
    silenceTimer.setSingleShot(true);
    silenceTimer.setInterval(settings.silenceLimitMs);
    connect(&silenceTimer, &QTimer::timeout, this, &HostSession::onSilence);
}

void HostSession::start() {
    // Listening comes before the child is started, so the server is there when sonoflash looks for
    // it.
    if (!commandServer->listen(commandServerName)) {
        fail(QStringLiteral("cannot listen as %1: %2")
                 .arg(commandServerName, commandServer->errorString()));
        return;
    }
    QStringList arguments = settings.sonoflashArguments;
    arguments << "-ruvoserver-id" << commandServerName << "-updserver-id" << messageServerName;
    // sonoflash's own console output is its debug lines; show them only when asked.
    if (settings.verbose) {
        sonoflash.setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        // Standard output is still passed on in this mode; only standard error is dropped.
        sonoflash.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        sonoflash.setStandardErrorFile(QProcess::nullDevice());
    }
    sonoflash.start(settings.sonoflashPath, arguments);
}

void HostSession::onSonoflashConnected() {
    // Only the first connection is used; a later one must not replace the command channel or send
    // "start" again.
    if (commandConnection != nullptr)
        return;
    commandConnection = commandServer->nextPendingConnection();
    // sonoflash listens for the message connection before it connects to us.
    messageSocket->connectToServer(messageServerName, QIODevice::ReadOnly);
    if (!messageSocket->waitForConnected()) {
        fail(QStringLiteral("cannot connect to %1: %2")
                 .arg(messageServerName, messageSocket->errorString()));
        return;
    }
    // Sent only once the message socket is connected, so that the replies can be received.
    sendCommand("start");
    pollTimer.start();
    // A negative delay means no abort.
    if (settings.abortAfterMs >= 0)
        abortTimer.start(settings.abortAfterMs);
}

void HostSession::onMessagesArrived() {
    QList<QByteArray> batch;
    // One readyRead can cover several batches, so it reads until no further batch comes out.
    while (batchReader.readBatch(*messageSocket, batch)) {
        for (const QByteArray& message : batch)
            handleMessage(QString::fromLocal8Bit(message));
    }
}

void HostSession::handleMessage(const QString& message) {
    if (settings.verbose)
        display.printLine("> " + message);
    // Any message counts as a sign of life, but only while the timer is already running; it must
    // not start before a finished line.
    if (silenceTimer.isActive())
        silenceTimer.start();
    // The pid is the second word: "ProgressRange: 4660 0 100" sets the range 0 to 100 for pid
    // 4660, and "Progress: 4660 40" its value. Lines with another number of words are ignored. An
    // error line has its pid in the third word, after the "stderr:" prefix.
    const QStringList words = message.split(' ');
    if (message.startsWith("ProgressRange: ") && words.size() == 4) {
        display.setRange(words[1].toUInt(), words[2].toInt(), words[3].toInt());
        targets.setRange(words[1].toUInt(), words[3].toInt());
    } else if (message.startsWith("Progress: ") && words.size() == 3) {
        display.setValue(words[1].toUInt(), words[2].toInt());
        targets.setValue(words[1].toUInt(), words[2].toInt());
    } else if (message.startsWith("stderr: FlashingError: ")) {
        display.printLine(message.mid(int(qstrlen("stderr: "))));
        targets.setFailed(words.value(2).toUInt());
    } else if (message.startsWith("Finished: ")) {
        onFinishedLine(message);
    }
}

// The first "Finished: " line can come while another target is still being updated: one that
// fails before the next target's updater exists empties the run for a moment.
void HostSession::onFinishedLine(const QString& message) {
    if (closeSent)
        return;
    finishedSeen = true;
    display.printLine(message);
    // A later finished line overrides the result of an earlier one.
    succeeded = message == "Finished: success";
    // An error closes at once. Otherwise the session waits for the targets still running, with the
    // silence timer as the limit.
    if (message.startsWith("Finished: Error: ") || targets.allEnded())
        close();
    else if (!silenceTimer.isActive())
        silenceTimer.start();
}

void HostSession::onSilence() {
    QStringList running;
    for (const unsigned pid : targets.running())
        running << QString::asprintf("pid 0x%04X", pid);
    printError(QStringLiteral("no message from sonoflash for %1 ms while %2 had not ended; closing")
                   .arg(settings.silenceLimitMs)
                   .arg(running.join(", ")));
    // Overrides a success from an earlier finished line, because some target never reported its
    // end.
    succeeded = false;
    close();
}

void HostSession::close() {
    // Set first so that finished lines still arriving do not send "close" again.
    closeSent = true;
    pollTimer.stop();
    silenceTimer.stop();
    sendCommand("close");
}

void HostSession::sendCommand(const QByteArray& command) {
    // Before sonoflash has connected there is nowhere to write, so the command is dropped, not
    // queued.
    if (commandConnection == nullptr)
        return;
    commandConnection->write(encodeCommand(command));
    commandConnection->flush();
}

void HostSession::onSonoflashFinished(int exitCode, QProcess::ExitStatus status) {
    pollTimer.stop();
    abortTimer.stop();
    silenceTimer.stop();
    // Reads what is still buffered before finishedSeen is tested; otherwise a finished line that
    // arrives together with the exit would be missed and reported as an early exit.
    onMessagesArrived();
    display.finish();
    if (status == QProcess::CrashExit) {
        fail(QStringLiteral("sonoflash crashed"));
        return;
    }
    if (!finishedSeen && !aborted) {
        fail(QStringLiteral("sonoflash exited early with code %1").arg(exitCode));
        return;
    }
    std::printf("sonoflash exited with code %d\n", exitCode);
    std::fflush(stdout);
    QCoreApplication::exit(succeeded ? runSucceeded : runFailed);
}

void HostSession::onSonoflashError(QProcess::ProcessError error) {
    // QProcess does not emit finished() when the start fails, so that case is handled here. A
    // crash does emit it and is reported by onSonoflashFinished.
    if (error == QProcess::FailedToStart)
        fail(QStringLiteral("cannot start %1: %2")
                 .arg(settings.sonoflashPath, sonoflash.errorString()));
}

void HostSession::fail(const QString& reason) {
    printError(reason);
    // Disconnected before the kill, or the kill would reach onSonoflashFinished and be reported as
    // a crash on top of the real reason.
    sonoflash.disconnect(this);
    if (sonoflash.state() != QProcess::NotRunning) {
        sonoflash.kill();
        sonoflash.waitForFinished();
    }
    QCoreApplication::exit(hostFailed);
}
