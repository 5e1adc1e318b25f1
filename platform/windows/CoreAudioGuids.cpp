// mingw-w64's libraries do not define the Core Audio GUIDs and property keys that its headers
// declare: with INITGUID the headers define them, in this one translation unit.
#include <initguid.h>

#include "platform/CoreAudio.h"
