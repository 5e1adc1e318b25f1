/*
 * Tracks which of a fixed set of product IDs are still at work. Reports for other IDs are ignored,
 * and an ended target stays ended even if it gets a new range.
 */
#include "tools/sonoflash-host/RunTargets.h"

RunTargets::RunTargets(const QList<unsigned>& pids) {
    for (const unsigned pid : pids)
        targets.insert(pid, {});
}

void RunTargets::setRange(unsigned pid, int max) {
    const auto target = targets.find(pid);
    if (target == targets.end())
        return;
    target->hasRange = true;
    target->max = max;
}

void RunTargets::setValue(unsigned pid, int value) {
    const auto target = targets.find(pid);
    // Without the hasRange test, a value of 0 arriving before the range would match the default
    // max and end the target early.
    if (target != targets.end() && target->hasRange && value == target->max)
        target->ended = true;
}

void RunTargets::setFailed(unsigned pid) {
    const auto target = targets.find(pid);
    if (target != targets.end())
        target->ended = true;
}

bool RunTargets::allEnded() const {
    return running().isEmpty();
}

QList<unsigned> RunTargets::running() const {
    QList<unsigned> pids;
    for (auto target = targets.cbegin(); target != targets.cend(); ++target) {
        if (!target->ended)
            pids.append(target.key());
    }
    return pids;
}
