#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// A file in the temporary folder while it lives, for code that takes a path. Its name is its own
// among the processes run side by side (the plain and the sanitizer suites, fuzzing workers).
// Throws std::runtime_error when the file cannot be written. Without Qt: the Windows build's
// tests use it too.
class TemporaryFile {
public:
    // An empty file.
    TemporaryFile();
    explicit TemporaryFile(std::span<const std::uint8_t> bytes);
    explicit TemporaryFile(std::string_view text);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Replaces the contents in place, without truncating first: the file keeps its pages from
    // one write to the next, which costs a fuzz target writing every input less than a new file.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);

    const std::filesystem::path& path() const { return path_; }
    // As the Conexant library takes it.
    const wchar_t* widePath() const { return widePath_.c_str(); }

private:
    const std::filesystem::path path_;
    const std::wstring widePath_;
};
