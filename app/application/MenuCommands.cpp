/*
 * Forwards each menu action to an object handed in at construction, keeps only the settings
 * window's visibility itself, and holds plain references, the configuration included, so all four
 * must outlive it.
 */
#include "app/application/MenuCommands.h"

#include "app/shell/AppCommands.h"
#include "app/shell/AppConfig.h"
#include "app/shell/SoftwareUpdater.h"
#include "app/shell/UrlOpener.h"

namespace harmolade {

MenuCommands::MenuCommands(AppCommands& commands, SoftwareUpdater& updater, UrlOpener& opener,
                           const AppConfig& config, QObject* parent)
    : QObject(parent), commands_(commands), updater_(updater), opener_(opener), config_(config) {}

QUrl MenuCommands::webPage(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return {};
    return url;
}

QUrl MenuCommands::supportPage() const { return webPage(config_.supportPage); }
QUrl MenuCommands::privacyPage() const { return webPage(config_.privacyPage); }

void MenuCommands::setSettingsShown(bool shown) {
    // Opening the settings while they are shown ends here, so the signal stands for a real change.
    if (settingsShown_ == shown) return;
    settingsShown_ = shown;
    emit settingsShownChanged();
}

void MenuCommands::addSong() { commands_.setShowFind(true); }
void MenuCommands::addAudioFile() { commands_.setPickAudioFile(true); }
void MenuCommands::showKeys() { commands_.setShowKeys(true); }

void MenuCommands::openSupport() {
    if (const QUrl page = supportPage(); page.isValid()) opener_.open(page);
}

void MenuCommands::openPrivacyPolicy() {
    if (const QUrl page = privacyPage(); page.isValid()) opener_.open(page);
}

void MenuCommands::checkForUpdates() { updater_.checkForUpdates(); }

}  // namespace harmolade
