#pragma once

#include "tools/hostlink/MessageBatchReader.h"
#include "tools/sonoflash-host/ProgressDisplay.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

// Plays the maker's desktop application for one run: serves the command channel, starts
// sonoflash, reads its messages, and closes it after the "Finished: " line.
class HostSession : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString sonoflashPath;
        QStringList sonoflashArguments; // device, firmware and chip options, passed through
        int abortAfterMs = -1;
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
    MessageBatchReader batchReader;
    ProgressDisplay display;
    bool finishedSeen = false;
    bool succeeded = false;
    bool aborted = false;
};
