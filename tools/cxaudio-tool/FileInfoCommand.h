#pragma once

#include <string>

// `info FILE`: what the library reads from an S37 patch file or an SFS image, without a device.
// A file that starts with an S37 record is taken for a patch file, any other for an SFS image.
class FileInfoCommand {
public:
    explicit FileInfoCommand(std::string path);
    int Run();

private:
    int ShowPatchFile();
    int ShowSfsImage();

    std::string path_;
};
