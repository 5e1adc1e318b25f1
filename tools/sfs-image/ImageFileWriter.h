#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes the bytes as the whole file; false when it cannot be written.
bool writeImageFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
