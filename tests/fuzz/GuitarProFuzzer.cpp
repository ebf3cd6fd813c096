// Fuzz target: the test that a file is a Guitar Pro tab, on its bytes and on a file, where only the
// header and, for a zip, its central directory are read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "shared/GuitarProFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)harmolade::isGuitarPro(QByteArrayView(data, static_cast<qsizetype>(size)));

    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("harmolade-fuzz-gp-" + std::to_string(getpid()));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)harmolade::isGuitarPro(file);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
