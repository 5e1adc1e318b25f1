# Warnings are errors in our own code; third-party headers come in as system headers.
# Designated initializers leave the other members at their defaults on purpose, which GCC 12
# would report as missing initializers. Clang (the fuzz build) reports the anonymous struct of
# the Windows OVERLAPPED structure even under __extension__.
function(sonoflash_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                                             -Wno-missing-field-initializers
                                             $<$<CXX_COMPILER_ID:Clang>:-Wno-nested-anon-types>)
endfunction()

# A library of one folder of the tree: its sources, public include dir is the project root.
function(sonoflash_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    sonoflash_warnings(${target})
endfunction()

# One GoogleTest executable, registered with CTest test by test. Its main comes from LINKS
# (GTest::gtest_main, or the test support library where Qt needs an application object).
# LABELS name groups of tests that can be run alone (ctest -L).
function(sonoflash_test target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest)
    sonoflash_warnings(${target})
    gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 LABELS "${ARG_LABELS}")
endfunction()
