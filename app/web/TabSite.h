#pragma once
// The tab site the tab browser shows: its two registered domains, the name they share, the search
// page, and the identity providers whose sign-in pages may load inside the browser. All of it comes
// from AppConfig, so tests point the site at names that resolve to this computer.

#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "shared/Song.h"

namespace harmolade {

struct AppConfig;

struct TabSite {
    QString primaryDomain;      // the site's main registered domain; its www host serves the search page
    QString secondDomain;       // the site's other registered domain
    QString label;              // the name both domains share, without the top-level suffix
    QUrl searchPage;            // the search page, ".../search.php"
    QStringList accountHosts;   // identity providers' sign-in hosts, inside for any path
    QStringList facebookHosts;  // inside only on sign-in paths

    static TabSite from(const AppConfig& config);
};

// What the site is searched for: the title without bracketed parts, a " | …" tail or a featuring
// credit, led by the artist unless the title already reads "Artist - Song".
QString tabSearchQuery(const QString& title, const std::optional<QString>& artist);

// The site's search page for the song, filtered to Guitar Pro tabs.
QUrl tabSearchURL(const TabSite& site, const Song& song);

}  // namespace harmolade
