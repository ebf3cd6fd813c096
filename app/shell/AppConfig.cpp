/*
 * Fills an AppConfig in two steps: compiled() copies the build's default macros into the fields,
 * then fromEnvironment() overwrites those whose variable is set. The table in entries() links each
 * variable to its field through a member pointer, so the override loop names no setting itself. A
 * new setting needs a field, a line in compiled() and a line in the table; without the table line
 * its variable is ignored.
 */
#include "app/shell/AppConfig.h"

#include <QCoreApplication>
#include <QVariant>

#include "AppConfigDefaults.h"

namespace harmolade {

const std::vector<AppConfig::Entry>& AppConfig::entries() {
    // Built once, on the first call, and shared by later ones, so the returned reference stays
    // valid while the program runs.
    static const std::vector<Entry> table = {
        {"HARMOLADE_API_BASE", &AppConfig::apiBase},
        {"HARMOLADE_SEARCH_BASE", &AppConfig::searchBase},
        {"HARMOLADE_ANALYTICS_TOKEN", &AppConfig::analyticsToken},
        {"HARMOLADE_ANALYTICS_HOST", &AppConfig::analyticsHost},
        {"HARMOLADE_UPDATE_FEED", &AppConfig::updateFeed},
        {"HARMOLADE_SUPPORT_PAGE", &AppConfig::supportPage},
        {"HARMOLADE_PRIVACY_PAGE", &AppConfig::privacyPage},
        {"HARMOLADE_VERSION", &AppConfig::version},
        {"HARMOLADE_BUILD", &AppConfig::build},
        {"HARMOLADE_PLEX_DIRECT_DOMAIN", &AppConfig::plexDirectDomain},
        {"HARMOLADE_PLEX_SERVICE_BASE", &AppConfig::plexServiceBase},
        {"HARMOLADE_PLEX_SIGN_IN_PAGE", &AppConfig::plexSignInPage},
        {"HARMOLADE_BANDCAMP_BASE", &AppConfig::bandcampBase},
        {"HARMOLADE_AMAZON_BASE", &AppConfig::amazonBase},
        {"HARMOLADE_TAB_SITE_DOMAIN", &AppConfig::tabSiteDomain},
        {"HARMOLADE_TAB_SITE_SECOND_DOMAIN", &AppConfig::tabSiteSecondDomain},
        {"HARMOLADE_TAB_SITE_LABEL", &AppConfig::tabSiteLabel},
        {"HARMOLADE_TAB_SITE_SEARCH_PAGE", &AppConfig::tabSiteSearchPage},
        {"HARMOLADE_TAB_SITE_ACCOUNT_HOSTS", &AppConfig::tabSiteAccountHosts},
        {"HARMOLADE_TAB_SITE_FACEBOOK_HOSTS", &AppConfig::tabSiteFacebookHosts},
        {"HARMOLADE_YOUTUBE_SHORT_LINK_HOST", &AppConfig::youTubeShortLinkHost},
        {"HARMOLADE_YOUTUBE_WEB_HOST", &AppConfig::youTubeWebHost},
        {"HARMOLADE_YOUTUBE_EMBED_HOST", &AppConfig::youTubeEmbedHost},
        {"HARMOLADE_YOUTUBE_OEMBED", &AppConfig::youTubeOEmbed},
        {"HARMOLADE_YOUTUBE_IFRAME_API", &AppConfig::youTubeIframeAPI},
        {"HARMOLADE_YOUTUBE_THUMBNAILS", &AppConfig::youTubeThumbnails},
    };
    return table;
}

AppConfig AppConfig::compiled() {
    AppConfig config;
    // QStringLiteral builds the string at compile time, so each default macro must expand to a
    // quoted literal; a build number given as 12 instead of "12" would not compile.
    config.apiBase = QStringLiteral(HARMOLADE_DEFAULT_API_BASE);
    config.searchBase = QStringLiteral(HARMOLADE_DEFAULT_SEARCH_BASE);
    config.analyticsToken = QStringLiteral(HARMOLADE_DEFAULT_ANALYTICS_TOKEN);
    config.analyticsHost = QStringLiteral(HARMOLADE_DEFAULT_ANALYTICS_HOST);
    config.updateFeed = QStringLiteral(HARMOLADE_DEFAULT_UPDATE_FEED);
    config.supportPage = QStringLiteral(HARMOLADE_DEFAULT_SUPPORT_PAGE);
    config.privacyPage = QStringLiteral(HARMOLADE_DEFAULT_PRIVACY_PAGE);
    config.version = QStringLiteral(HARMOLADE_DEFAULT_VERSION);
    config.build = QStringLiteral(HARMOLADE_DEFAULT_BUILD);
    config.plexDirectDomain = QStringLiteral(HARMOLADE_DEFAULT_PLEX_DIRECT_DOMAIN);
    config.plexServiceBase = QStringLiteral(HARMOLADE_DEFAULT_PLEX_SERVICE_BASE);
    config.plexSignInPage = QStringLiteral(HARMOLADE_DEFAULT_PLEX_SIGN_IN_PAGE);
    config.bandcampBase = QStringLiteral(HARMOLADE_DEFAULT_BANDCAMP_BASE);
    config.amazonBase = QStringLiteral(HARMOLADE_DEFAULT_AMAZON_BASE);
    config.tabSiteDomain = QStringLiteral(HARMOLADE_DEFAULT_TAB_SITE_DOMAIN);
    config.tabSiteSecondDomain = QStringLiteral(HARMOLADE_DEFAULT_TAB_SITE_SECOND_DOMAIN);
    config.tabSiteLabel = QStringLiteral(HARMOLADE_DEFAULT_TAB_SITE_LABEL);
    config.tabSiteSearchPage = QStringLiteral(HARMOLADE_DEFAULT_TAB_SITE_SEARCH_PAGE);
    config.tabSiteAccountHosts = QStringLiteral(HARMOLADE_DEFAULT_TAB_SITE_ACCOUNT_HOSTS);
    config.tabSiteFacebookHosts = QStringLiteral(HARMOLADE_DEFAULT_TAB_SITE_FACEBOOK_HOSTS);
    config.youTubeShortLinkHost = QStringLiteral(HARMOLADE_DEFAULT_YOUTUBE_SHORT_LINK_HOST);
    config.youTubeWebHost = QStringLiteral(HARMOLADE_DEFAULT_YOUTUBE_WEB_HOST);
    config.youTubeEmbedHost = QStringLiteral(HARMOLADE_DEFAULT_YOUTUBE_EMBED_HOST);
    config.youTubeOEmbed = QStringLiteral(HARMOLADE_DEFAULT_YOUTUBE_OEMBED);
    config.youTubeIframeAPI = QStringLiteral(HARMOLADE_DEFAULT_YOUTUBE_IFRAME_API);
    config.youTubeThumbnails = QStringLiteral(HARMOLADE_DEFAULT_YOUTUBE_THUMBNAILS);
    return config;
}

AppConfig AppConfig::fromEnvironment() {
    AppConfig config = compiled();
    // The test is whether the variable exists, not whether it has text: HARMOLADE_UPDATE_FEED set
    // to nothing replaces the default with a blank, while leaving it unset keeps the default. The
    // environment is read anew on each call.
    for (const Entry& entry : entries())
        if (qEnvironmentVariableIsSet(entry.variable)) config.*entry.field = qEnvironmentVariable(entry.variable);
    return config;
}

YouTubeLink::Service AppConfig::youTubeService() const {
    // Filled by position: the three hosts are all strings, so swapping two of them would still
    // compile. A blank endpoint becomes an empty QUrl.
    return {youTubeShortLinkHost, youTubeWebHost, youTubeEmbedHost, QUrl(youTubeOEmbed)};
}

void AppConfig::applyTo(QCoreApplication& app) const {
    // Qt has a setter for the version but none for a build number, which therefore becomes a
    // dynamic property; readers must ask for it by the exact name "buildNumber".
    QCoreApplication::setApplicationVersion(version);
    app.setProperty("buildNumber", build);
}

}  // namespace harmolade
