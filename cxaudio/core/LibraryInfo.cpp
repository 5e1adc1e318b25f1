/*
 * Returns fixed texts in static storage, which callers neither free nor change.
 */
#include "cxaudio/core/LibraryInfo.h"

namespace cxaudio {

const char* GetLibVersion() {
    return "1.0.48.0";
}

const char* GetLibName() {
    return "DaVududEzuZuz";
}

const WCHAR* GetLibNameW() {
    return L"DaVududEzuZuz";
}

} // namespace cxaudio
