#pragma once

#include <QByteArray>
#include <QIODevice>

// A sequential device whose bytes arrive in pieces, as a socket's do: a reader sees only what
// has arrived so far.
class ArrivingBytes : public QIODevice {
public:
    ArrivingBytes();

    void arrive(const QByteArray& bytes);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray unread;
};
