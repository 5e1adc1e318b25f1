/*
 * Writes Qt log messages to standard error with a prefix for their severity, one message at a time
 * under a process-wide lock, and ends the process after a fatal one.
 */
#include "app/MessageHandler.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

namespace app {

namespace {

// Built on first use, so a message logged during static initialisation already finds a constructed
// lock.
std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

void writeDebugLine(const QByteArray& text, const QMessageLogContext& context) {
    // The program's own log calls carry no source location; show the message alone then.
    if (context.file == nullptr) {
        std::fprintf(stderr, "Debug: %s\n", text.constData());
        return;
    }
    std::fprintf(stderr, "Debug: %s (%s:%u, %s)\n", text.constData(), context.file,
                 static_cast<unsigned>(context.line),
                 context.function != nullptr ? context.function : "");
}

} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The mutex is not recursive: logging through Qt from inside this handler would lock it twice
    // in one thread.
    std::lock_guard guard(handlerLock());
    const QByteArray text = message.toLocal8Bit();
    switch (type) {
    case QtDebugMsg:
        writeDebugLine(text, context);
        break;
    case QtWarningMsg:
        std::cerr << "Warning: " << text.constData() << '\n';
        break;
    case QtCriticalMsg:
        std::cerr << "Critical: " << text.constData() << '\n';
        break;
    case QtFatalMsg:
        std::cerr << "Fatal: " << text.constData() << '\n';
        std::abort();
    // QtInfoMsg ends up here and is dropped without output.
    default:
        break;
    }
}

} // namespace app
