#include "shared/GuitarProFile.h"

#include <QFile>

namespace harmolade {

namespace {

constexpr qsizetype kHeaderSize = 32;
constexpr QByteArrayView kGp3To5Text = "FICHIER GUITAR PRO";
constexpr QByteArrayView kZipMagic = "PK\x03\x04";
constexpr QByteArrayView kScoreEntry = "Content/score.gpif";

enum class HeaderKind { guitarPro, zip, other };

HeaderKind classifyHeader(QByteArrayView bytes) {
    const QByteArrayView header = bytes.first(std::min(bytes.size(), kHeaderSize));
    // Byte 0 is the length of the version text that follows, at least as long as the text itself.
    if (header.size() > kGp3To5Text.size() && static_cast<unsigned char>(header[0]) >= kGp3To5Text.size() &&
        header.sliced(1, kGp3To5Text.size()) == kGp3To5Text)
        return HeaderKind::guitarPro;
    if (header.startsWith("BCFZ") || header.startsWith("BCFS")) return HeaderKind::guitarPro;
    if (header.startsWith(kZipMagic)) return HeaderKind::zip;
    return HeaderKind::other;
}

quint64 littleEndian(QByteArrayView bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

QByteArray readAt(QFile& file, quint64 offset, quint64 length) {
    if (!file.seek(static_cast<qint64>(offset))) return {};
    QByteArray bytes = file.read(static_cast<qint64>(length));
    return static_cast<quint64>(bytes.size()) == length ? bytes : QByteArray();
}

// Where the zip's central directory lies, from its end record (and the zip64 one when sizes overflow).
struct CentralDirectory {
    quint64 offset = 0;
    quint64 size = 0;
};

std::optional<CentralDirectory> findCentralDirectory(QFile& file) {
    constexpr qint64 kEndRecordSize = 22;
    constexpr qint64 kMaxCommentSize = 0xFFFF;
    const qint64 fileSize = file.size();
    if (fileSize < kEndRecordSize) return std::nullopt;
    const qint64 tailSize = std::min(fileSize, kEndRecordSize + kMaxCommentSize);
    const QByteArray tail = readAt(file, static_cast<quint64>(fileSize - tailSize), static_cast<quint64>(tailSize));
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06"), tail.size() - kEndRecordSize);
    if (tail.isEmpty() || end < 0) return std::nullopt;

    CentralDirectory directory{littleEndian(tail, end + 16, 4), littleEndian(tail, end + 12, 4)};
    if (directory.offset == 0xFFFFFFFF || directory.size == 0xFFFFFFFF) {
        // Zip64: a locator just before the end record points at the zip64 end record.
        constexpr qsizetype kLocatorSize = 20;
        if (end < kLocatorSize || !tail.sliced(end - kLocatorSize).startsWith("PK\x06\x07")) return std::nullopt;
        const quint64 recordOffset = littleEndian(tail, end - kLocatorSize + 8, 8);
        const QByteArray record = readAt(file, recordOffset, 56);
        if (record.isEmpty() || !record.startsWith("PK\x06\x06")) return std::nullopt;
        directory = {littleEndian(record, 48, 8), littleEndian(record, 40, 8)};
    }
    if (directory.offset > static_cast<quint64>(fileSize) ||
        directory.size > static_cast<quint64>(fileSize) - directory.offset)
        return std::nullopt;
    return directory;
}

bool zipHasEntryNaming(QFile& file, QByteArrayView text) {
    const std::optional<CentralDirectory> directory = findCentralDirectory(file);
    if (!directory) return false;
    const QByteArray entries = readAt(file, directory->offset, directory->size);
    constexpr qsizetype kEntryHeaderSize = 46;
    qsizetype at = 0;
    while (at + kEntryHeaderSize <= entries.size() && entries.sliced(at).startsWith("PK\x01\x02")) {
        const auto nameLength = static_cast<qsizetype>(littleEndian(entries, at + 28, 2));
        const auto extraLength = static_cast<qsizetype>(littleEndian(entries, at + 30, 2));
        const auto commentLength = static_cast<qsizetype>(littleEndian(entries, at + 32, 2));
        if (at + kEntryHeaderSize + nameLength > entries.size()) return false;
        if (entries.sliced(at + kEntryHeaderSize, nameLength).contains(text)) return true;
        at += kEntryHeaderSize + nameLength + extraLength + commentLength;
    }
    return false;
}

}  // namespace

const std::set<QString>& guitarProExtensions() {
    static const std::set<QString> extensions = {QStringLiteral("gp"), QStringLiteral("gpx"), QStringLiteral("gp5"),
                                                 QStringLiteral("gp4"), QStringLiteral("gp3")};
    return extensions;
}

bool isGuitarPro(QByteArrayView bytes) {
    switch (classifyHeader(bytes)) {
    case HeaderKind::guitarPro: return true;
    case HeaderKind::zip: return bytes.contains(kScoreEntry);
    case HeaderKind::other: return false;
    }
    return false;
}

bool isGuitarPro(const std::filesystem::path& fileAt) {
    QFile file(QFile::decodeName(fileAt.c_str()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() <= 3) return false;
    switch (classifyHeader(header)) {
    case HeaderKind::guitarPro: return true;
    case HeaderKind::zip: return zipHasEntryNaming(file, kScoreEntry);
    case HeaderKind::other: return false;
    }
    return false;
}

}  // namespace harmolade
