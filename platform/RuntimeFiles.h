#pragma once

// Ordinary files through the C runtime: opened by wide path, positioned with 64-bit offsets
// (an image may be larger than a long can tell on Windows). Everything else on an open file is
// the standard <cstdio>.

#include <cstdio>

#ifndef _WIN32

FILE* _wfopen(const wchar_t* filename, const wchar_t* mode);
int _fseeki64(FILE* stream, long long offset, int origin);
long long _ftelli64(FILE* stream);

#endif
