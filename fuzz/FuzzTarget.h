#pragma once

#include <cstddef>
#include <cstdint>

// What each target defines: libFuzzer calls it in the fuzz build, the replay main otherwise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
