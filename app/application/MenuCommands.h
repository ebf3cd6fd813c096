#pragma once
// What the menus of the library window do. The commands that open a sheet only set their flag in
// AppCommands; the links open the maker's pages (disabled when the build has no address for them);
// "Check for Updates…" asks the updater; "Settings…" shows the settings window. Main thread.

#include <QObject>
#include <QUrl>

namespace harmolade {

struct AppConfig;
class AppCommands;
class SoftwareUpdater;
class UrlOpener;

class MenuCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool supportEnabled READ supportEnabled CONSTANT)
    Q_PROPERTY(bool privacyEnabled READ privacyEnabled CONSTANT)
    Q_PROPERTY(bool settingsShown READ settingsShown WRITE setSettingsShown NOTIFY settingsShownChanged)

public:
    MenuCommands(AppCommands& commands, SoftwareUpdater& updater, UrlOpener& opener, const AppConfig& config,
                 QObject* parent = nullptr);

    bool supportEnabled() const { return supportPage().isValid(); }
    bool privacyEnabled() const { return privacyPage().isValid(); }
    bool settingsShown() const { return settingsShown_; }
    void setSettingsShown(bool shown);

    Q_INVOKABLE void addSong();
    Q_INVOKABLE void addAudioFile();
    Q_INVOKABLE void showKeys();
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openSettings() { setSettingsShown(true); }

    // A web address from the configuration; invalid when blank or not a web address.
    static QUrl webPage(const QString& address);

signals:
    void settingsShownChanged();

private:
    QUrl supportPage() const;
    QUrl privacyPage() const;

    AppCommands& commands_;
    SoftwareUpdater& updater_;
    UrlOpener& opener_;
    const AppConfig& config_;
    bool settingsShown_ = false;
};

}  // namespace harmolade
