/*
 * Builds the log text for a peer, wording an unknown process or user separately: process 1234
 * without a user gives "process 1234 of an unknown user".
 */
#include "app/PeerUser.h"

namespace app {

QString PeerUser::description() const {
    const QString process = processId != 0 ? QStringLiteral("process %1").arg(processId)
                                           : QStringLiteral("an unknown process");
    if (!isKnown())
        return process + QStringLiteral(" of an unknown user");
    return QStringLiteral("%1 of user %2").arg(process, userName());
}

} // namespace app
