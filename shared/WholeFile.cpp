/*
 * Reads whole files into memory and replaces files atomically, turning Qt's file failures into
 * "file" errors that name only the last path component.
 */
#include "shared/WholeFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace harmolade {

namespace {

Error fileError(const char* action, const std::filesystem::path& path, const QFileDevice& file) {
    return makeError("file", std::string("Couldn't ") + action + " " + path.filename().string() + ": " +
                                 file.errorString().toStdString());
}

}  // namespace

Result<std::string> readWholeFile(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return fileError("read", path, file);
    const QByteArray bytes = file.readAll();
    // readAll can give an empty array for an empty file and for a failed read alike, so only
    // error() tells them apart.
    if (file.error() != QFileDevice::NoError) return fileError("read", path, file);
    return bytes.toStdString();
}

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) return fileError("write", path, file);
    const auto size = static_cast<qint64>(bytes.size());
    // A short write returns before commit, and QSaveFile then discards its temporary file, leaving
    // the old contents in place.
    if (file.write(bytes.data(), size) != size || !file.commit()) return fileError("write", path, file);
    return {};
}

}  // namespace harmolade
