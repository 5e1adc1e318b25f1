#pragma once

#include <QtGlobal>

// What a running process holds, read from /proc: resident memory, threads (those of Qt's thread
// pool among them, which come and go with the pool's own expiry), open descriptors.
struct ProcessFigures {
    qint64 residentKilobytes = -1;
    int threads = -1;
    int pooledThreads = -1;
    int descriptors = -1;

    // -1 in each figure that cannot be read (the process has gone).
    static ProcessFigures of(qint64 pid);

    int ownThreads() const { return threads - pooledThreads; }
    // Each of Qt's threads, the pool's too, holds its event dispatcher's descriptor.
    int ownDescriptors() const { return descriptors - pooledThreads; }
    bool sameCountsAs(const ProcessFigures& other) const {
        return threads == other.threads && descriptors == other.descriptors;
    }
};
