#pragma once
// Build settings and the addresses of the services the application talks to, in one place: compiled
// defaults (set when the build is configured), each overridable at run time by its HARMOLADE_…
// environment variable, so tests point every address at 127.0.0.1. A blank value means "none":
// each user of a value says what it then does. State objects take the one AppConfig by reference and
// read it on every use.

#include <vector>

#include <QString>

#include "shared/YouTubeLink.h"

class QCoreApplication;

namespace harmolade {

struct AppConfig {
    QString apiBase;         // the maker's server ("HarmoladeAPIBase"); blank in builds without one
    QString searchBase;      // the public song search service, whose "/search" the metadata look-up and the
                             // where-to-buy offer ask
    QString analyticsToken;  // the analytics project token ("PostHogProjectToken"); blank: events are only printed
    QString analyticsHost;   // the analytics service's ingestion endpoint, whose "/batch/" takes the events
    QString updateFeed;      // the software-update feed; blank: updates come through the package manager
    QString supportPage;     // the maker's support page; blank: its menu item is disabled
    QString privacyPage;     // the maker's privacy policy page; blank: its menu item is disabled
    QString version;         // the application's version ("0.1.0")
    QString build;           // the build number
    QString plexDirectDomain;  // the dot-led domain under which Plex names each server's certificate
    QString plexServiceBase;   // the Plex sign-in service (PINs, an account's servers)
    QString plexSignInPage;    // the page of Plex's web application on which the user approves a PIN
    QString bandcampBase;      // Bandcamp's web site, whose search page a where-to-buy link opens
    QString amazonBase;        // Amazon's web store, whose digital-music search a where-to-buy link opens
    QString tabSiteDomain;        // the tab site's main registered domain
    QString tabSiteSecondDomain;  // the tab site's other registered domain
    QString tabSiteLabel;         // the name both tab site domains share, without the top-level suffix
    QString tabSiteSearchPage;    // the tab site's search page
    QString tabSiteAccountHosts;  // identity providers' sign-in hosts the tab browser shows, space-separated
    QString tabSiteFacebookHosts; // Facebook's hosts, shown by the tab browser on sign-in paths only
    QString youTubeShortLinkHost; // the video service's short-link host (with its subdomains)
    QString youTubeWebHost;       // the video service's main web host (with its subdomains)
    QString youTubeEmbedHost;     // the video service's privacy-enhanced embedding host (with its subdomains)
    QString youTubeOEmbed;        // the video service's oEmbed endpoint
    QString youTubeIframeAPI;     // the script of the video service's iframe player interface
    QString youTubeThumbnails;    // the folder of the video service's thumbnails: the video id and image name follow

    // One overridable value: its environment variable and where it is kept.
    struct Entry {
        const char* variable;
        QString AppConfig::*field;
    };
    static const std::vector<Entry>& entries();

    // The video service's hosts and oEmbed endpoint, as the video links read them.
    YouTubeLink::Service youTubeService() const;

    // The values the build was configured with.
    static AppConfig compiled();
    // compiled(), with every HARMOLADE_… variable that is set (even to nothing) in its place.
    static AppConfig fromEnvironment();

    // Version and build on the application object, where the song file's "createdBy" reads them.
    void applyTo(QCoreApplication& app) const;
};

}  // namespace harmolade
