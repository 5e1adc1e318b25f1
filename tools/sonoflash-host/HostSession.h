#pragma once

#include "tools/hostlink/MessageBatchReader.h"
#include "tools/sonoflash-host/ProgressDisplay.h"
#include "tools/sonoflash-host/RunTargets.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

// Plays the maker's desktop application for one run: serves the command channel, starts
// sonoflash, reads its messages, and closes it once every target has ended and a "Finished: "
// line followed (at once after "Finished: Error: ", which means the run never started). After a
// "Finished: " line, a silence of silenceLimitMs closes it all the same, as a failed run.
class HostSession : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString sonoflashPath;
        QStringList sonoflashArguments; // device, firmware and chip options, passed through
        QList<unsigned> targetPids;     // the product IDs of the targets in sonoflashArguments
        int abortAfterMs = -1;
        int silenceLimitMs = 60000;
        bool verbose = false;
    };

    // Exit codes of the host stand-in.
    static constexpr int runSucceeded = 0;
    static constexpr int runFailed = 1;
    static constexpr int hostFailed = 2;

    explicit HostSession(const Settings& settings, QObject* parent = nullptr);

    // Starts the session; the application exits with one of the codes above when it ends.
    void start();

private:
    void onSonoflashConnected();
    void onMessagesArrived();
    void handleMessage(const QString& message);
    void onFinishedLine(const QString& message);
    void onSilence();
    void close();
    void onSonoflashFinished(int exitCode, QProcess::ExitStatus status);
    void onSonoflashError(QProcess::ProcessError error);
    void sendCommand(const QByteArray& command);
    void fail(const QString& reason);

    Settings settings;
    QString commandServerName;
    QString messageServerName;
    QLocalServer* commandServer;
    QLocalSocket* commandConnection = nullptr;
    QLocalSocket* messageSocket;
    QProcess sonoflash;
    QTimer pollTimer;
    QTimer abortTimer;
    QTimer silenceTimer;
    MessageBatchReader batchReader;
    ProgressDisplay display;
    RunTargets targets;
    bool finishedSeen = false;
    bool closeSent = false;
    bool succeeded = false;
    bool aborted = false;
};
