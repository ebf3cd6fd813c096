#pragma once
// The composition root: creates every long-lived object of the program once, in order, hands them
// to the library window and routes the files opened with the application. The library is loaded
// before any window shows. Objects that the window needs later are made the first time they are
// asked for. Main thread.

#include <filesystem>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/shell/AppConfig.h"
#include "app/shell/LongWork.h"

class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQuickWindow;

namespace harmolade {

class AccountSheet;
class AccountStore;
class Analytics;
class AnalyticsSink;
class AppCommands;
class ArrivingTabPrompt;
class CatalogSync;
class ArtworkNetwork;
class FileRevealer;
class InstrumentPickerModel;
class ImportQueue;
class KeyboardPresence;
class LibrarySync;
class SecretStore;
class LibraryViewModel;
class ListeningTaste;
class AudioTagCache;
class MacMusicLibrary;
class MusicLibraryLoad;
class MenuCommands;
class MusicSources;
class Scheduler;
class ServerCatalog;
class ServerVideoCharts;
class Settings;
class SignInModel;
class SignedInGate;
class SoftwareUpdater;
class SelfDeclaredAgeRange;
class SongAnalyzer;
class SongImporter;
class SongLibrary;
class SongCommandsKey;
class SongMenu;
class SongMetadata;
class SongPreparer;
class SongScreenFactory;
class SongEditSharing;
class SongWordsStore;
class SourceStore;
class SourcesSettings;
class SpeechEngine;
class StartupSequence;
class UrlOpener;
class WordsSettings;
class EditSharing;
class SharedEditsSettings;
class FindSongSheets;
class LibrarySyncRowModel;

class HarmoladeApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* gate READ gateObject CONSTANT)
    Q_PROPERTY(QObject* signIn READ signInObject NOTIFY signInChanged)
    Q_PROPERTY(QObject* libraryView READ libraryViewObject CONSTANT)
    Q_PROPERTY(QObject* importer READ importerObject CONSTANT)
    Q_PROPERTY(QObject* arrivingTab READ arrivingTabObject CONSTANT)
    Q_PROPERTY(QObject* commands READ commandsObject CONSTANT)
    Q_PROPERTY(QObject* menus READ menusObject CONSTANT)
    Q_PROPERTY(QObject* songMenu READ songMenuObject CONSTANT)
    // Where the song screen in front publishes its commands; it also asks for the sidebar to toggle.
    Q_PROPERTY(QObject* songCommandsKey READ songCommandsKeyObject CONSTANT)
    Q_PROPERTY(QObject* updater READ updaterObject CONSTANT)
    Q_PROPERTY(QObject* sources READ sourcesObject CONSTANT)
    Q_PROPERTY(QObject* accountSheet READ accountSheetObject CONSTANT)
    Q_PROPERTY(QObject* urlOpener READ urlOpenerObject CONSTANT)
    Q_PROPERTY(QObject* songScreens READ songScreensObject CONSTANT)
    Q_PROPERTY(QObject* sourcesSettings READ sourcesSettingsObject CONSTANT)
    Q_PROPERTY(QObject* instrumentPicker READ instrumentPickerObject CONSTANT)
    Q_PROPERTY(QObject* wordsSettings READ wordsSettingsObject CONSTANT)
    Q_PROPERTY(QObject* sharedEdits READ sharedEditsObject CONSTANT)
    Q_PROPERTY(QObject* syncRow READ syncRowObject CONSTANT)
    Q_PROPERTY(QObject* findSongs READ findSongsObject CONSTANT)

public:
    // What differs between a user's run and a test's.
    struct Setup {
        AppConfig config = AppConfig::fromEnvironment();
        QString settingsFile;  // empty: the user's settings file
        std::filesystem::path songsRoot;  // empty: the user's song folder
        Scheduler* scheduler = nullptr;  // null: the event loop's timers and the system clock
        UrlOpener* urlOpener = nullptr;  // null: the desktop's
        std::shared_ptr<AnalyticsSink> analyticsSink;  // null: events are printed
        FileRevealer* revealer = nullptr;  // null: the desktop's file manager
        std::shared_ptr<MacMusicLibrary> musicLibrary;  // null: the music player's library
        std::shared_ptr<const SpeechEngine> speechEngine;  // null: PocketSphinx with Debian's model
    };

    explicit HarmoladeApplication(Setup setup, QObject* parent = nullptr);
    ~HarmoladeApplication() override;

    const AppConfig& config() const { return config_; }
    Settings& settings() { return *settings_; }
    Scheduler& scheduler() { return *scheduler_; }
    QNetworkAccessManager& network() { return *network_; }
    UrlOpener& urlOpener() { return *urlOpener_; }
    FileRevealer& revealer() { return *revealer_; }
    SoftwareUpdater& updater() { return *updater_; }
    SongLibrary& library() { return *library_; }
    SongPreparer& preparer() { return *preparer_; }
    SongMetadata& metadata() { return *metadata_; }
    Analytics& analytics() { return *analytics_; }
    AccountStore& account() { return *account_; }
    ListeningTaste& listening() { return *listening_; }
    ServerCatalog& catalog() { return *catalog_; }
    ServerVideoCharts& videoCharts() { return *videoCharts_; }

    // Made on first use.
    SongAnalyzer& analyzer();
    SongWordsStore& words();
    SongImporter& importer();
    ImportQueue& queue();
    AppCommands& commands();
    LibrarySync& sync();
    // What the media-server clients share, on this application's network manager, settings and
    // configuration.
    MusicSources& musicSources();
    // The connected media servers, their secrets in the secret store of SourceStore::kSecretService.
    SourceStore& sources();
    // The one read of the music player's library in this run, shared by every search of it.
    std::shared_ptr<MusicLibraryLoad> musicLibraryLoad();
    // The tags of the audio files that searches of the music folder have read in this run.
    std::shared_ptr<AudioTagCache> audioTags();
    KeyboardPresence& keyboard();
    // Makes each song screen with the services above.
    SongScreenFactory& songScreens();
    // The settings window's screen of the media servers.
    SourcesSettings& sourcesSettings();
    // The question about the user's age that the swear-word setting asks.
    SelfDeclaredAgeRange& ageRange();
    // The words section of the account screen.
    WordsSettings& wordsSettings();
    // The exchange of shared edits with the server, for the song screens.
    EditSharing& editSharing();
    // The sharing section of the account screen.
    SharedEditsSettings& sharedEditsSettings();
    // Makes the find-a-song sheets' models and reports the songs they open or add.
    FindSongSheets& findSongs();

    // The library window's state objects, made with the window's content.
    SignedInGate& gate();
    // The sign-in screen's state; a new one each time the gate closes again.
    SignInModel& signIn();
    LibraryViewModel& libraryView();
    // What the user plays, as the account sheet offers it.
    InstrumentPickerModel& instrumentPicker();
    ArrivingTabPrompt& arrivingTab();
    MenuCommands& menus();
    SongMenu& songMenu();
    SongCommandsKey& songCommandsKey();
    StartupSequence& startup();
    // Keeps the player's profile and listening taste on the server while the window's content shows.
    CatalogSync& catalogSync();
    AccountSheet& accountSheet();

    // Each address is routed: audio files become songs that the library window opens, the rest goes
    // to the intake.
    void openUrls(const QList<QUrl>& urls);
    // A later start of the application handed over its addresses: the window comes to the front.
    void receiveFromAnotherStart(const QList<QUrl>& urls);

    // Loads the library window into the engine; null when it could not be loaded.
    QQuickWindow* loadLibraryWindow(QQmlApplicationEngine& engine);

    // The window's content appeared or went away: the start-up sequence and the gate's refresh
    // follow it.
    Q_INVOKABLE void windowShown();
    Q_INVOKABLE void windowClosed();

signals:
    // Another start of the application wants the window in front.
    void raiseRequested();
    void signInChanged();

private:
    // At start-up: leftovers of a killed run in the private temporary folder and the sync folders.
    static void sweepStaleFiles();
    // The objects the window's content works with, made in this order before it is built.
    void makeEnvironmentObjects();

    QObject* gateObject();
    QObject* signInObject();
    QObject* libraryViewObject();
    QObject* importerObject();
    QObject* arrivingTabObject();
    QObject* commandsObject();
    QObject* menusObject();
    QObject* songMenuObject();
    QObject* songCommandsKeyObject();
    QObject* updaterObject();
    QObject* sourcesObject();
    QObject* accountSheetObject();
    QObject* urlOpenerObject();
    QObject* songScreensObject();
    QObject* sourcesSettingsObject();
    QObject* instrumentPickerObject();
    QObject* wordsSettingsObject();
    QObject* sharedEditsObject();
    QObject* syncRowObject();
    QObject* findSongsObject();

    LongWorkDrain longWorkDrain_;  // first: what the parts started ends after they have gone
    AppConfig config_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Scheduler> ownScheduler_;
    Scheduler* scheduler_ = nullptr;
    std::unique_ptr<QNetworkAccessManager> network_;
    // The network the window's views load images through; it outlives the engine it is given to.
    std::unique_ptr<ArtworkNetwork> artworkNetwork_;
    std::unique_ptr<UrlOpener> ownUrlOpener_;
    UrlOpener* urlOpener_ = nullptr;
    std::unique_ptr<FileRevealer> ownRevealer_;
    FileRevealer* revealer_ = nullptr;
    std::unique_ptr<SoftwareUpdater> updater_;
    // The server's side of the library; made after the account store, and gone after everything that
    // reports to them.
    std::shared_ptr<MacMusicLibrary> musicLibrary_;
    std::unique_ptr<ListeningTaste> listening_;
    std::unique_ptr<ServerCatalog> catalog_;
    std::unique_ptr<ServerVideoCharts> videoCharts_;
    std::unique_ptr<SongLibrary> library_;
    std::unique_ptr<SongPreparer> preparer_;
    std::unique_ptr<SongMetadata> metadata_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<AccountStore> account_;
    std::shared_ptr<const SpeechEngine> speechEngine_;

    std::unique_ptr<SongAnalyzer> analyzer_;
    std::unique_ptr<SongWordsStore> words_;
    std::unique_ptr<SongImporter> importer_;
    std::unique_ptr<ImportQueue> queue_;
    std::unique_ptr<AppCommands> commands_;
    std::shared_ptr<SecretStore> syncSecrets_;
    std::unique_ptr<LibrarySync> sync_;
    std::unique_ptr<LibrarySyncRowModel> syncRow_;  // follows sync_, so it goes first
    std::unique_ptr<MusicSources> musicSources_;
    std::unique_ptr<SourceStore> sources_;
    std::shared_ptr<MusicLibraryLoad> musicLibraryLoad_;
    std::shared_ptr<AudioTagCache> audioTags_;
    std::unique_ptr<KeyboardPresence> keyboard_;
    // Outlives the song screens, which take their records back from it when they close.
    std::unique_ptr<SongCommandsKey> songCommandsKey_;
    std::unique_ptr<SongEditSharing> songEditSharing_;  // outlives the screens that use it
    std::unique_ptr<SongScreenFactory> songScreens_;
    std::unique_ptr<SourcesSettings> sourcesSettings_;
    std::unique_ptr<SelfDeclaredAgeRange> ageRange_;
    std::unique_ptr<WordsSettings> wordsSettings_;
    std::unique_ptr<EditSharing> editSharing_;
    std::unique_ptr<SharedEditsSettings> sharedEditsSettings_;
    std::unique_ptr<FindSongSheets> findSongs_;

    std::unique_ptr<SignedInGate> gate_;
    std::unique_ptr<SignInModel> signIn_;
    std::unique_ptr<LibraryViewModel> libraryView_;
    std::unique_ptr<InstrumentPickerModel> instrumentPicker_;
    std::unique_ptr<ArrivingTabPrompt> arrivingTab_;
    std::unique_ptr<MenuCommands> menus_;
    std::unique_ptr<SongMenu> songMenu_;
    std::unique_ptr<StartupSequence> startup_;
    std::unique_ptr<CatalogSync> catalogSync_;
    std::unique_ptr<AccountSheet> accountSheet_;
};

}  // namespace harmolade
