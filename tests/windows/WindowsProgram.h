#pragma once

#include "testsupport/host/TestHost.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Wine starts a program slowly on a busy machine: every wait for one of ours has this long,
// within the 120 s CTest gives each test.
inline constexpr int programWaitMs = 100000;

inline constexpr unsigned hostPid = 0x0A4F; // 2639

struct ProgramRun {
    bool finished = false;
    int exitCode = 0;
    QString output;
    QString errors;
};

// sonoflash.exe and sonoflash-host.exe, which lie beside the test, and a firmware package for a
// host device that is not present.
class WindowsProgram : public testing::Test {
protected:
    void SetUp() override;

    static QString programPath(const char* name);
    // Runs a program to its end, or kills it when it outlasts programWaitMs.
    static ProgramRun run(const char* program, const QStringList& arguments);

    // The host device's options, with one dash as the host writes them.
    QStringList hostTarget() const;
    // Starts sonoflash.exe on the test host's link; returns once the host has the batch that
    // its message connection brings.
    void startLinked(QProcess& sonoflash, TestHost& host, const QString& firmware) const;

    QTemporaryDir folder;
    QString packagePath;
    QString damagedPackagePath;
};
