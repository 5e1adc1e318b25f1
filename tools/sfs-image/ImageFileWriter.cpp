/*
 * Writes a byte vector out in one go, closing the stream before testing it so that a failed final
 * flush counts too.
 */
#include "tools/sfs-image/ImageFileWriter.h"

#include <fstream>

bool writeImageFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}
