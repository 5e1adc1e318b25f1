#pragma once

// Marks the detector classes that the executable exports, for the modules it loads.
#ifdef _WIN32
#define SONOFLASH_DETECT_EXPORT __declspec(dllexport)
#else
#define SONOFLASH_DETECT_EXPORT __attribute__((visibility("default")))
#endif
