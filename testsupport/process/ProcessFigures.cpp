/*
 * Measures a running process through Linux's /proc: resident memory, threads, Qt pool threads and
 * open file descriptors. The figures are read one after another, so those of a busy process need
 * not belong to the same instant. A figure that cannot be read is -1, which keeps it apart from a
 * true count of 0.
 */
#include "testsupport/process/ProcessFigures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

qint64 residentKilobytesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(R"(VmRSS:\s+(\d+) kB)").match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Qt names the threads of its pools so.
int pooledThreadsOf(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread may end after the listing; its file then does not open and it is not counted.
        QFile name(tasks.filePath(task + "/comm"));
        // The kernel ends the name with a line break, which trimmed() removes. Linux keeps at most
        // 15 characters of a thread name, and this one has exactly 15.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++count;
    }
    return count;
}

int entriesOf(const QString& folder) {
    const QDir dir(folder);
    return dir.exists() ? int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) : -1;
}

} // namespace

ProcessFigures ProcessFigures::of(qint64 pid) {
    return {residentKilobytesOf(pid), entriesOf(QStringLiteral("/proc/%1/task").arg(pid)),
            pooledThreadsOf(pid), entriesOf(QStringLiteral("/proc/%1/fd").arg(pid))};
}
