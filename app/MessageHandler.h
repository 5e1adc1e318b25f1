#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

namespace app {

// The program's Qt message handler: warnings and worse go to std::cerr (and so to the host when
// it is redirected), debug lines straight to the C runtime's stderr.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

} // namespace app
