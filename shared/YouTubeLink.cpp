#include "shared/YouTubeLink.h"

#include <QString>

#include "shared/BlankTrimming.h"

namespace harmolade::YouTubeLink {

std::optional<std::string> cleanedArtist(const std::optional<std::string>& author) {
    if (!author) return std::nullopt;
    QString text = QString::fromStdString(*author);
    // Each ending at most once, in this order, each test on what the previous ones left.
    for (const char* ending : {" - Topic", "VEVO", " Official", "Official"}) {
        const QString suffix = QString::fromLatin1(ending);
        if (text.endsWith(suffix, Qt::CaseSensitive)) text.chop(suffix.size());
    }
    text = trimmedBlanks(text);
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> cleanedArtistAndTitle(const std::string& /*title*/,
                                                 const std::optional<std::string>& author) {
    return cleanedArtist(author);
}

}  // namespace harmolade::YouTubeLink
