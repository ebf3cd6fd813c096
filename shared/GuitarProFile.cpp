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
