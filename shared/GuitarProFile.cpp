#include "shared/GuitarProFile.h"

#include <algorithm>
#include <optional>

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

// Little-endian unsigned integer of `width` bytes at `at`; the caller checks the bounds.
quint64 le(QByteArrayView bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

constexpr quint64 kEndRecord = 0x06054b50;
constexpr quint64 kZip64Locator = 0x07064b50;
constexpr quint64 kZip64EndRecord = 0x06064b50;
constexpr quint64 kDirectoryEntry = 0x02014b50;
constexpr quint64 kLocalHeader = 0x04034b50;
constexpr quint64 kAllOnes32 = 0xFFFFFFFF;
// A Guitar Pro zip lists a handful of entries; a directory larger than this is no tab's.
constexpr quint64 kLargestDirectory = 16u << 20;

QByteArray readAt(QFile& file, quint64 at, quint64 count) {
    if (!file.seek(static_cast<qint64>(at))) return {};
    return file.read(static_cast<qint64>(count));
}

// Where the central directory starts and where it must end (the first record after it).
struct Directory {
    quint64 offset = 0;
    quint64 size = 0;
    quint64 limit = 0;
};

std::optional<Directory> findDirectory(QFile& file) {
    const quint64 size = static_cast<quint64>(file.size());
    const quint64 tailStart = size > 22 + 0xFFFF ? size - (22 + 0xFFFF) : 0;
    const QByteArray tail = readAt(file, tailStart, size - tailStart);
    // The end record is the last one whose comment ends inside the file.
    for (qsizetype at = tail.size() - 22; at >= 0; --at) {
        if (le(tail, at, 4) != kEndRecord || at + 22 + static_cast<qsizetype>(le(tail, at + 20, 2)) > tail.size())
            continue;
        Directory directory{le(tail, at + 16, 4), le(tail, at + 12, 4), tailStart + static_cast<quint64>(at)};
        if (directory.offset != kAllOnes32 && directory.size != kAllOnes32 && le(tail, at + 10, 2) != 0xFFFF)
            return directory;
        // Zip64: the locator just before the end record names the larger end record.
        if (at < 20 || le(tail, at - 20, 4) != kZip64Locator) return std::nullopt;
        const quint64 recordAt = le(tail, at - 20 + 8, 8);
        if (recordAt > directory.limit - 20) return std::nullopt;
        const QByteArray record = readAt(file, recordAt, 56);
        if (record.size() < 56 || le(record, 0, 4) != kZip64EndRecord) return std::nullopt;
        return Directory{le(record, 48, 8), le(record, 40, 8), recordAt};
    }
    return std::nullopt;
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
    if (classifyHeader(header) != HeaderKind::zip) return isGuitarPro(header);
    // A zip is searched whole, mapped rather than read, by the same test as bytes in memory: one cut
    // before its central directory still names its score in a local header.
    const qint64 size = file.size();
    if (uchar* mapped = file.map(0, size)) {
        const bool answer = isGuitarPro(QByteArrayView(mapped, static_cast<qsizetype>(size)));
        file.unmap(mapped);
        return answer;
    }
    if (!file.seek(0)) return false;
    return isGuitarPro(file.readAll());
}

}  // namespace harmolade

namespace harmolade {

bool isDamagedGuitarProZip(const std::filesystem::path& fileAt) {
    QFile file(QFile::decodeName(fileAt.c_str()));
    if (!file.open(QIODevice::ReadOnly) || file.read(kZipMagic.size()) != kZipMagic) return false;
    const auto directory = findDirectory(file);
    if (!directory || directory->offset > directory->limit || directory->size > directory->limit - directory->offset ||
        directory->size > kLargestDirectory)
        return true;
    const QByteArray entries = readAt(file, directory->offset, directory->size);
    if (static_cast<quint64>(entries.size()) != directory->size) return true;
    for (qsizetype at = 0; at + 46 <= entries.size();) {
        if (le(entries, at, 4) != kDirectoryEntry) return true;
        const auto nameLength = static_cast<qsizetype>(le(entries, at + 28, 2));
        const auto extraLength = static_cast<qsizetype>(le(entries, at + 30, 2));
        const qsizetype next = at + 46 + nameLength + extraLength + static_cast<qsizetype>(le(entries, at + 32, 2));
        if (next > entries.size()) return true;
        if (QByteArrayView(entries).sliced(at + 46, nameLength) != kScoreEntry) {
            at = next;
            continue;
        }
        quint64 compressed = le(entries, at + 20, 4);
        quint64 offset = le(entries, at + 42, 4);
        // Zip64 sizes and offset: in the extra field, in this order, for each field that reads all ones.
        const bool bigSize = le(entries, at + 24, 4) == kAllOnes32;
        for (qsizetype field = at + 46 + nameLength; field + 4 <= at + 46 + nameLength + extraLength;) {
            const auto length = static_cast<qsizetype>(le(entries, field + 2, 2));
            if (le(entries, field, 2) == 0x0001) {
                qsizetype value = field + 4;
                const auto take = [&](quint64& into) {
                    if (into != kAllOnes32 || value + 8 > field + 4 + length) return;
                    into = le(entries, value, 8);
                    value += 8;
                };
                if (bigSize) value += 8;
                take(compressed);
                take(offset);
            }
            field += 4 + length;
        }
        const QByteArray local = readAt(file, offset, 30);
        if (local.size() < 30 || le(local, 0, 4) != kLocalHeader) return true;
        const quint64 dataEnd = offset + 30 + le(local, 26, 2) + le(local, 28, 2) + compressed;
        return dataEnd > directory->offset;
    }
    return true;
}

TabFileState tabFileState(const std::filesystem::path& fileAt) {
    if (!isGuitarPro(fileAt)) return TabFileState::notGuitarPro;
    return isDamagedGuitarProZip(fileAt) ? TabFileState::damaged : TabFileState::whole;
}

}  // namespace harmolade
