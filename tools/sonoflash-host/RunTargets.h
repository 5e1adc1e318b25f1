#pragma once

#include <QList>
#include <QMap>

// The targets of a run by product ID, and whether each has ended: its progress reached the end
// of its range, or it failed.
class RunTargets {
public:
    explicit RunTargets(const QList<unsigned>& pids);

    void setRange(unsigned pid, int max);
    void setValue(unsigned pid, int value);
    void setFailed(unsigned pid);
    bool allEnded() const;
    // Those that have not ended, in order of product ID.
    QList<unsigned> running() const;

private:
    struct Target {
        bool hasRange = false;
        int max = 0;
        bool ended = false;
    };

    QMap<unsigned, Target> targets;
};
