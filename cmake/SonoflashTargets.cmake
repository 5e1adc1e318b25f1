# Warnings are errors in our own code; third-party headers come in as system headers.
# Designated initializers leave the other members at their defaults on purpose, which GCC 12
# would report as missing initializers. Clang (the fuzz build) reports the anonymous struct of
# the Windows OVERLAPPED structure even under __extension__.
function(sonoflash_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                                             -Wno-missing-field-initializers
                                             $<$<CXX_COMPILER_ID:Clang>:-Wno-nested-anon-types>)
endfunction()

# Each translation unit parses some 100,000 lines of standard headers before a line of ours; a
# target of several units parses them once, precompiled, with the extra headers it names (Qt's,
# GoogleTest's). Debug builds only: at -O2 GCC 12 takes the precompiled standard headers for our
# own code and reports its flow warnings in them.
# Off: each unit parses its own headers, which shows an include that a unit lacks.
option(SONOFLASH_PRECOMPILE "Precompile the headers most units of a target include (Debug)" ON)
set(SONOFLASH_PRECOMPILED_STD <algorithm> <array> <chrono> <cstdint> <cstring> <functional> <map>
                              <memory> <mutex> <optional> <span> <string> <string_view> <vector>)
function(sonoflash_precompile target sources)
    list(LENGTH sources count)
    if(SONOFLASH_PRECOMPILE AND CMAKE_BUILD_TYPE STREQUAL "Debug" AND count GREATER_EQUAL 4)
        target_precompile_headers(${target} PRIVATE ${SONOFLASH_PRECOMPILED_STD} ${ARGN})
    endif()
endfunction()

# A library of one folder of the tree: its sources, public include dir is the project root.
# PRECOMPILE: headers beyond the standard ones that most of its units include.
function(sonoflash_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRECOMPILE" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    sonoflash_warnings(${target})
    sonoflash_precompile(${target} "${ARG_SOURCES}" ${ARG_PRECOMPILE})
endfunction()

# One GoogleTest executable, registered with CTest test by test. Its main comes from LINKS
# (GTest::gtest_main, or the test support library where Qt needs an application object).
# LABELS name groups of tests that can be run alone (ctest -L).
function(sonoflash_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS;PRECOMPILE" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest)
    sonoflash_warnings(${target})
    sonoflash_precompile(${target} "${ARG_SOURCES}" <gtest/gtest.h> ${ARG_PRECOMPILE})
    gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 LABELS "${ARG_LABELS}")
endfunction()
