#pragma once

#include "testsupport/host/TestHost.h"
#include "testsupport/process/ProcessFigures.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One sonoflash process on a simulated PC with an Avnera headset, driven through many
// "start" -> "Finished: " cycles, each writing the other of two images. Checks every run's
// outcome (its "Finished: " line, and the chip's memory at the end of its session) and samples
// the process's figures after the tenth run and after the last.
class SoakRun {
public:
    explicit SoakRun(int cycles);

    // True when every run went right and nothing grew; what went wrong goes to `failures`.
    bool run();

    const QStringList& failures() const { return problems; }
    const ProcessFigures& afterTenthRun() const { return tenth; }
    const ProcessFigures& afterLastRun() const { return last; }

    // How much resident memory may grow between the two samples.
    static constexpr qint64 residentGrowthLimitKilobytes = 2048;
    // The sanitizers' allocators hold freed memory back and keep records of their own (thread
    // sanitizer: every access's history), so the resident memory says nothing of the program's
    // there; AddressSanitizer reports its leaks as it ends.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool residentMemoryJudged = false;
#else
    static constexpr bool residentMemoryJudged = true;
#endif

private:
    bool prepare();
    bool startSonoflash();
    bool writePackage(int cycle);
    bool runCycle(int cycle);
    ProcessFigures settledFigures();
    void checkGrowth();
    void closeSonoflash();
    void checkFinalState();
    void fail(const QString& problem);

    QString path(const char* name) const {
        return folder.filePath(QString::fromLatin1(name));
    }

    int cycles;
    QTemporaryDir folder;
    QString headsetPath;
    TestHost host;
    QProcess sonoflash;
    ProcessFigures tenth;
    ProcessFigures last;
    QStringList problems;
};
