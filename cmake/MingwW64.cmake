# Cross build for Windows with Debian's mingw-w64 compilers; included by the toolchain file of
# each target, which sets MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
# The posix thread model: the win32 one of GCC 12 has no std::thread, std::mutex or
# std::condition_variable.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# The static Windows Qt and QuaZip that scripts/build-windows-qt makes lie under a folder of
# their own (SONOFLASH_WINDOWS_QT_PREFIX).
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${SONOFLASH_WINDOWS_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime goes into each program, which then runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs are listed when CTest runs them (under Wine), not while they are built: the
# 32-bit ones are only built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
