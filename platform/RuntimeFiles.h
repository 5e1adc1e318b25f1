#pragma once

// Ordinary files opened by a 16-bit path, as the Windows C runtime does it.

#include <cstdio>

#ifndef _WIN32

// The path is given to the file system as UTF-8.
std::FILE* _wfopen(const wchar_t* filename, const wchar_t* mode);

#endif
