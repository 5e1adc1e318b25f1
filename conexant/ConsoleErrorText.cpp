#include "conexant/ConsoleErrorText.h"

#include <QString>

#include <cstdio>
#include <iostream>

namespace conexant {

void writeConsoleError(const std::wstring& text) {
#ifdef _WIN32
    std::wcerr << text << std::flush;
#else
    // Elsewhere the C error stream takes one orientation only, and the program's own messages
    // have made it narrow already: the wide stream would lose the text.
    const QByteArray bytes = QString::fromStdWString(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
#endif
}

} // namespace conexant
