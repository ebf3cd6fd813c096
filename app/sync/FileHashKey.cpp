/*
 * Builds a text key for a file from its name, size, modification time and folder name, without
 * reading its contents. The path version gathers these from the file system and passes them to the
 * version that joins them.
 */
#include "app/sync/FileHashKey.h"

#include <charconv>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace harmolade {

QString shortestSeconds(double seconds) {
    char buffer[400];  // a fixed-notation double needs up to about 330
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc()) return QStringLiteral("0.0");
    std::string text(buffer, end);
    // Whole seconds get a fraction: 12 becomes "12.0", while 12.5 stays "12.5".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "nan"/"inf" stay as they are
    return QString::fromStdString(text);
}

QString fileHashKey(const QString& fileName, std::uint64_t size, double modified, const QString& folderName) {
    // For example "a.mp3|1024|12.5|Music".
    return fileName + u'|' + QString::number(size) + u'|' + shortestSeconds(modified) + u'|' + folderName;
}

std::optional<QString> fileHashKey(const std::filesystem::path& file) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts; folders and missing files
    // give no key.
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const double modified =
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    // Only the nearest folder's name goes in, so moving that folder elsewhere keeps the key.
    return fileHashKey(QString::fromStdString(file.filename().string()), static_cast<std::uint64_t>(info.st_size),
                       modified, QString::fromStdString(file.parent_path().filename().string()));
}

}  // namespace harmolade
