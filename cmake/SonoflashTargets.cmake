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
# GoogleTest's). Libraries in Debug builds only: at -O2 GCC 12 takes the precompiled standard
# headers for our own code and reports its flow warnings in them. Tests are never optimised.
# Off: each unit parses its own headers, which shows an include that a unit lacks.
option(SONOFLASH_PRECOMPILE "Precompile the headers most units of a target include" ON)
set(SONOFLASH_PRECOMPILED_STD <algorithm> <array> <chrono> <cstdint> <cstring> <functional> <map>
                              <memory> <mutex> <optional> <span> <string> <string_view> <vector>)
function(sonoflash_precompile target sources)
    list(LENGTH sources count)
    get_target_property(type ${target} TYPE)
    if(SONOFLASH_PRECOMPILE AND count GREATER_EQUAL 4
       AND (CMAKE_BUILD_TYPE STREQUAL "Debug" OR type STREQUAL "EXECUTABLE"))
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

# On: CTest runs each test binary as a few processes (GoogleTest's shards) instead of one process
# per test. A sanitized process takes up to a second to start, longer than most tests run, and a
# Wine process longer still; a test is then no longer picked by name through CTest.
option(SONOFLASH_TEST_SHARDS "Run each test binary as a few processes, not one per test" OFF)

# The binary's tests as `count` processes, each running every count-th test. The larger shards
# first, since they take longest.
function(sonoflash_test_shards target count labels)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        set(name ${target}/${index})
        add_test(NAME ${name} COMMAND ${target})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}"
            LABELS "${labels}" TIMEOUT 900 COST ${count})
    endforeach()
endfunction()

# One GoogleTest executable, registered with CTest test by test (or SHARDS processes, 1 unless
# given, with SONOFLASH_TEST_SHARDS). Its main comes from LINKS (GTest::gtest_main, or the test
# support library where Qt needs an application object). LABELS name groups of tests that can be
# run alone (ctest -L). NO_THREADS: its tests start no thread, so the ThreadSanitizer build leaves
# it out. Test code ships nowhere: it is built unoptimised in every build type, which halves its
# build time, and in batches of eight files, one unit each (a unity build), which halves it again:
# names in a test file's anonymous namespace must therefore differ from those of the other files
# of its binary.
function(sonoflash_test target)
    cmake_parse_arguments(ARG "NO_THREADS" "SHARDS" "SOURCES;LINKS;LABELS;PRECOMPILE" ${ARGN})
    if(ARG_NO_THREADS AND SONOFLASH_THREAD_SANITIZE)
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    sonoflash_warnings(${target})
    sonoflash_precompile(${target} "${ARG_SOURCES}" <gtest/gtest.h> ${ARG_PRECOMPILE})
    if(SONOFLASH_TEST_SHARDS)
        if(NOT ARG_SHARDS)
            set(ARG_SHARDS 1)
        endif()
        sonoflash_test_shards(${target} ${ARG_SHARDS} "${ARG_LABELS}")
    else()
        gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
                             PROPERTIES TIMEOUT 120 LABELS "${ARG_LABELS}")
    endif()
endfunction()
