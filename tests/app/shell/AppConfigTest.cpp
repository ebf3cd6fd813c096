// Configuration: compiled defaults, HARMOLADE_… overrides, and the version on the application object.

#include <cstdlib>

#include <QCoreApplication>
#include <QVariant>
#include <gtest/gtest.h>

#include "app/shell/AppConfig.h"
#include "shared/songfile/SongBundle.h"

using namespace harmolade;

namespace {

// Sets or clears one variable for the life of the object.
class ScopedVariable {
public:
    // The old value is copied into a std::string before the change, because setenv() and
    // unsetenv() may invalidate the pointer that getenv() returned. A null `value` removes the
    // variable, while "" leaves it set but empty.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again rather than left empty, since
    // AppConfig treats the two differently.
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AppConfig, EachVariableOverridesItsOwnValueEvenWithNothing) {
    const AppConfig compiled = AppConfig::compiled();
    // Each entry pairs a variable's name with a pointer to a member of AppConfig, and
    // `config.*entry.field` reads that member.
    for (const auto& entry : AppConfig::entries()) {
        SCOPED_TRACE(entry.variable);
        {
            ScopedVariable set(entry.variable, "http://127.0.0.1:4/x");
            const AppConfig config = AppConfig::fromEnvironment();
            EXPECT_EQ(config.*entry.field, QStringLiteral("http://127.0.0.1:4/x"));
            for (const auto& other : AppConfig::entries()) {
                // Variables that the test run itself sets are left out, because their fields
                // rightly differ from the compiled values.
                if (other.field != entry.field && !qEnvironmentVariableIsSet(other.variable)) {
                    EXPECT_EQ(config.*other.field, compiled.*other.field) << other.variable;
                }
            }
        }
        {
            // A variable that is set but empty still wins over the default and gives an empty
            // value.
            ScopedVariable blank(entry.variable, "");
            EXPECT_EQ(AppConfig::fromEnvironment().*entry.field, QString());
        }
        {
            ScopedVariable unset(entry.variable, nullptr);
            EXPECT_EQ(AppConfig::fromEnvironment().*entry.field, compiled.*entry.field);
        }
    }
}

TEST(AppConfig, TestsReachNoOutsideService) {
    // The compiled searchBase is a public address, so this holds only while the run's environment
    // overrides it.
    const AppConfig config = AppConfig::fromEnvironment();
    for (const QString& address :
         {config.apiBase, config.searchBase, config.updateFeed, config.analyticsHost, config.plexServiceBase,
          config.tabSiteSearchPage})
        EXPECT_TRUE(address.startsWith(QStringLiteral("http://127.0.0.1:"))) << address.toStdString();
    EXPECT_TRUE(config.analyticsToken.isEmpty());
}

TEST(AppConfig, PlexSignInDefaultsToThePublicService) {
    const AppConfig compiled = AppConfig::compiled();
    EXPECT_EQ(compiled.plexServiceBase, "https://plex.tv/");
    EXPECT_EQ(compiled.plexSignInPage, "https://app.plex.tv/auth");
}

TEST(AppConfig, WhereToBuyLinksDefaultToThePublicStores) {
    const AppConfig compiled = AppConfig::compiled();
    EXPECT_EQ(compiled.searchBase, "https://itunes.apple.com");
    EXPECT_EQ(compiled.bandcampBase, "https://bandcamp.com");
    EXPECT_EQ(compiled.amazonBase, "https://www.amazon.com");
}

TEST(AppConfig, VersionAndBuildReachTheSongFilesCreator) {
    const QString oldVersion = QCoreApplication::applicationVersion();
    AppConfig config = AppConfig::compiled();
    EXPECT_FALSE(config.version.isEmpty());
    config.version = QStringLiteral("2.3.4");
    config.build = QStringLiteral("77");
    config.applyTo(*QCoreApplication::instance());
    EXPECT_EQ(SongBundle::createdBy(), "Harmolade for Mac 2.3.4 (77)");
    // The application object is shared by the tests in this process, so the version is put back.
    // Setting an invalid QVariant removes the dynamic property altogether.
    QCoreApplication::setApplicationVersion(oldVersion);
    QCoreApplication::instance()->setProperty("buildNumber", QVariant());
}

}  // namespace
