/*
 * Turns the configuration into a TabSite and a song into the site's search address. Domains, label
 * and hosts are trimmed and lower-cased once here. The search words come from tabSearchQuery,
 * which tabSearchURL encodes into the query.
 */
#include "app/web/TabSite.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "app/shell/AppConfig.h"
#include "shared/BlankTrimming.h"

namespace harmolade {

namespace {

// Splits at runs of blanks and commas: "One, two" gives "one" and "two", and blank text an empty
// list.
QStringList hostList(const QString& text) {
    QStringList hosts;
    for (const QString& host : text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
        hosts << host.toLower();
    return hosts;
}

}  // namespace

TabSite TabSite::from(const AppConfig& config) {
    TabSite site;
    site.primaryDomain = config.tabSiteDomain.trimmed().toLower();
    site.secondDomain = config.tabSiteSecondDomain.trimmed().toLower();
    site.label = config.tabSiteLabel.trimmed().toLower();
    // Keeps its case, since a URL's path can be case-sensitive.
    site.searchPage = QUrl(config.tabSiteSearchPage.trimmed());
    site.accountHosts = hostList(config.tabSiteAccountHosts);
    site.facebookHosts = hostList(config.tabSiteFacebookHosts);
    return site;
}

// "Band - Song (Live) | HD" loses " (Live)", then everything from " | ", and becomes "Band Song".
QString tabSearchQuery(const QString& title, const std::optional<QString>& artist) {
    static const QRegularExpression bracketed(QStringLiteral("\\s*[\\(\\[][^\\)\\]]*[\\)\\]]"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression featuring(QStringLiteral("\\s+(ft\\.?|feat\\.?|featuring)\\s.*$"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QString text = title;
    text.remove(bracketed);
    if (const qsizetype bar = text.indexOf(QStringLiteral(" | ")); bar >= 0) text.truncate(bar);
    text.remove(featuring);

    QStringList pieces = text.split(QStringLiteral(" - "));
    // A title with " - " is taken to name its artist already, so `artist` is not added. Only the
    // first dash goes: "A - B - C" gives "A B - C".
    if (pieces.size() >= 2) {
        const QString first = pieces.takeFirst();
        return trimmedBlanks(first + u' ' + pieces.join(QStringLiteral(" - ")));
    }
    const QString song = trimmedBlanks(text);
    // A missing or empty artist leaves the song alone, without a leading space.
    if (artist && !artist->isEmpty()) return *artist + u' ' + song;
    return song;
}

QUrl tabSearchURL(const TabSite& site, const Song& song) {
    std::optional<QString> artist;
    if (song.artist) artist = QString::fromStdString(*song.artist);
    const QString value = tabSearchQuery(QString::fromStdString(song.title), artist);
    // Percent-encoded by hand: QUrlQuery would leave "+", "&" and "#" as they are or decode them.
    QUrl url = site.searchPage;
    // "R&B Song" becomes "R%26B%20Song", so its "&" cannot start another parameter. Any query
    // already in the search page is replaced.
    const QByteArray query = "search_type=title&type=500&value=" + QUrl::toPercentEncoding(value);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

}  // namespace harmolade
