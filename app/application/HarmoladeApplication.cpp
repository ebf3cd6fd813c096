/*
 * Builds the application's long-lived objects, wires them together and offers them to the QML
 * window. The constructor makes the services that the rest take by reference. Nearly everything
 * else is made by an accessor on its first call and kept in a member, so asking for one object
 * also builds those it depends on. loadLibraryWindow builds the song-related objects up front and
 * then loads the QML with this object as its app property. Showing and closing the window drive
 * the sign-in gate, the catalogue sync and the startup steps, while opened files and links go
 * through openUrls to the import queue and the importer.
 */
#include "app/application/HarmoladeApplication.h"

#include <QGuiApplication>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/account/AccountSheet.h"
#include "app/account/AccountStore.h"
#include "app/account/Analytics.h"
#include "app/account/CatalogSync.h"
#include "app/account/ListeningTaste.h"
#include "app/account/MatchKey.h"
#include "app/account/ServerCatalog.h"
#include "app/account/ServerVideoCharts.h"
#include "app/account/SignInModel.h"
#include "app/account/SuggestedTabs.h"
#include "app/library/ArtworkNetwork.h"
#include "app/input/KeyboardPresence.h"
#include "app/library/FileRevealer.h"
#include "app/library/LibraryViewModel.h"
#include "app/practice/InstrumentPickerModel.h"
#include "app/notation/ArrivingTabPrompt.h"
#include "app/practice/Instrument.h"
#include "app/practice/Tutorial.h"
#include "app/preparation/BundledModels.h"
#include "app/preparation/ImportQueue.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/preparation/SongImporter.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppCommands.h"
#include "app/shell/Scheduler.h"
#include "app/shell/Settings.h"
#include "app/shell/SoftwareUpdater.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/SongMetadata.h"
#include "app/shell/SourcesSettings.h"
#include "app/shell/UrlOpener.h"
#include "app/application/MenuCommands.h"
#include "app/application/OpenedFiles.h"
#include "app/application/SignedInGate.h"
#include "app/application/StartupSequence.h"
#include "app/input/DeviceKeyboard.h"
#include "app/song/SongMenu.h"
#include "app/song/commands/SongCommandsKey.h"
#include "app/song/SongScreenFactory.h"
#include "app/song/chordswords/SongEditSharing.h"
#include "app/sync/EditSharing.h"
#include "app/sync/LibrarySync.h"
#include "app/sync/LibrarySyncRowModel.h"
#include "shared/secrets/SecretStore.h"
#include "shared/StaleFiles.h"
#include "app/sync/SharedEditsSettings.h"
#include "app/web/TabBrowserSheet.h"
#include "app/web/TabSite.h"
#include "app/web/YouTubeVideoController.h"
#include "app/words/PocketSphinxEngine.h"
#include "app/words/SelfDeclaredAgeRange.h"
#include "app/words/SongWordsStore.h"
#include "app/words/SpeechPass.h"
#include "app/words/WordsSettings.h"
#include "shared/AppPaths.h"
#include "shared/finding/AudioTagCache.h"
#include "shared/finding/MacMusicLibrary.h"
#include "shared/finding/MusicLibraryLoad.h"
#include "app/finding/AppFindSongServices.h"
#include "app/finding/FindSongSheets.h"
#include "shared/finding/RhythmboxLibraryFile.h"
#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceStore.h"

namespace harmolade {

// The order of the statements matters: each make_unique dereferences members set further up, so
// moving one above its dependencies would dereference a null pointer. The scheduler, URL opener
// and revealer given in Setup are held by plain pointer and not owned, so they must live as long
// as this object uses them.
HarmoladeApplication::HarmoladeApplication(Setup setup, QObject* parent)
    : QObject(parent), config_(std::move(setup.config)), speechEngine_(std::move(setup.speechEngine)) {
    // The services everything else stands on.
    settings_ = setup.settingsFile.isEmpty() ? std::make_unique<Settings>() : std::make_unique<Settings>(setup.settingsFile);
    // The scheduler, the URL opener and the revealer each have two members. The own one stays
    // empty when Setup supplies an object, and the other points at whichever is in use, so the
    // rest of the code reads only the second.
    if (!setup.scheduler) ownScheduler_ = std::make_unique<QtScheduler>();
    scheduler_ = setup.scheduler ? setup.scheduler : ownScheduler_.get();
    network_ = std::make_unique<QNetworkAccessManager>();
    artworkNetwork_ = std::make_unique<ArtworkNetwork>(ArtworkNetwork::defaultCacheFolder());
    if (!setup.urlOpener) ownUrlOpener_ = std::make_unique<DesktopUrlOpener>();
    urlOpener_ = setup.urlOpener ? setup.urlOpener : ownUrlOpener_.get();
    // The default revealer is built on urlOpener_, which may itself come from Setup, so the opener
    // has to be settled first.
    if (!setup.revealer) ownRevealer_ = std::make_unique<FileManagerRevealer>(*urlOpener_);
    revealer_ = setup.revealer ? setup.revealer : ownRevealer_.get();
    // With a sink from Setup, Analytics is built without the network and the scheduler; otherwise
    // it gets both.
    analytics_ = setup.analyticsSink ? std::make_unique<Analytics>(*settings_, config_, setup.analyticsSink)
                                     : std::make_unique<Analytics>(*settings_, config_, *network_, *scheduler_);

    // In the order the application's own objects depend on each other: the updater first, then the
    // library, loaded at once (which creates its folder), and the separation queue on it.
    updater_ = std::make_unique<SoftwareUpdater>(config_, *network_, *urlOpener_);
    // Swept before the library, the queue and the sync exist, so none of them can have work in
    // progress yet.
    sweepStaleFiles();
    // An empty songsRoot in Setup means the standard folder; a given one replaces it for this
    // library.
    const auto root = setup.songsRoot.empty() ? paths::songsRoot() : setup.songsRoot;
    library_ = std::make_unique<SongLibrary>(root);
    preparer_ = std::make_unique<SongPreparer>(*library_, bundledModels::separationLoader());
    metadata_ = std::make_unique<SongMetadata>(*network_, config_, *scheduler_);
    analytics_->start();
    // The account needs the analytics, and the listening summary, catalogue and charts below need
    // the account, which fixes the order from here down.
    account_ = std::make_unique<AccountStore>(*settings_, *analytics_, *network_, config_);

    // The maker's server hears of the library from here on.
    musicLibrary_ = setup.musicLibrary ? setup.musicLibrary
                                       : std::make_shared<DesktopMusicLibrary>(std::make_shared<RhythmboxLibraryFile>());
    listening_ = std::make_unique<ListeningTaste>(*settings_, *account_, *analytics_, musicLibrary_, *scheduler_);
    catalog_ = std::make_unique<ServerCatalog>(*account_, *listening_);
    videoCharts_ = std::make_unique<ServerVideoCharts>(*account_, *settings_);
    // The library and the preparer were made before the account that the catalogue needs, so they
    // get the catalogue through a setter. The importer, the sync and the song screens take it when
    // their accessors first build them.
    library_->setCatalog(catalog_.get());
    preparer_->setCatalog(catalog_.get());
}

// The temporary folder is swept only when paths::privateTemporaryFolder gives one; the other three
// sweeps run regardless.
void HarmoladeApplication::sweepStaleFiles() {
    // What an earlier run left half way when it was killed; the library sweeps its own folders.
    if (const auto temporary = paths::privateTemporaryFolder()) stale::sweepPrivateTemporaryFolder(*temporary);
    stale::sweepSyncInbox(paths::cacheRoot() / "SyncInbox");
    stale::sweepSyncOutbox(paths::cacheRoot() / "SyncOutbox");
    stale::sweepUnfinishedFiles(paths::unfinishedFileRecords());
}

// The body runs before the members are destroyed, so the startup steps, which capture this, are
// cancelled while everything they use still exists. It tests startup_ rather than calling
// startup(), which would build a sequence just to cancel it.
HarmoladeApplication::~HarmoladeApplication() {
    // Work in flight ends before the objects it reports to.
    if (startup_) startup_->cancel();
}

// This and the accessors below test their member, build it if it is empty and return it. The
// member is set only once the constructor has returned, so two accessors that needed each other
// while building would recurse without end; such a link has to be deferred in a lambda, as
// findSongs does with menus(). There is no lock, so the calls belong on one thread.
SongAnalyzer& HarmoladeApplication::analyzer() {
    if (!analyzer_)
        analyzer_ = std::make_unique<SongAnalyzer>(*library_, *preparer_, *account_, *settings_, videoCharts_.get(),
                                                   bundledModels::analysisLoader());
    return *analyzer_;
}

SongWordsStore& HarmoladeApplication::words() {
    if (!words_) {
        // An engine from Setup is already in speechEngine_ and is kept. The PocketSphinx one is
        // made only here, so its model folder is not asked for until the words are first needed.
        if (!speechEngine_)
            speechEngine_ = std::make_shared<PocketSphinxEngine>(PocketSphinxEngine::packageModelFolder());
        words_ = std::make_unique<SongWordsStore>(*library_, *settings_, *analytics_, *scheduler_,
                                                  std::make_shared<SpeechPass>(speechEngine_));
    }
    return *words_;
}

SongImporter& HarmoladeApplication::importer() {
    if (!importer_)
        importer_ = std::make_unique<SongImporter>(*library_, *settings_, *scheduler_, *analytics_, catalog_.get());
    return *importer_;
}

ImportQueue& HarmoladeApplication::queue() {
    if (!queue_) queue_ = std::make_unique<ImportQueue>(*library_, *preparer_, *analytics_, *metadata_);
    return *queue_;
}

AppCommands& HarmoladeApplication::commands() {
    if (!commands_) commands_ = std::make_unique<AppCommands>();
    return *commands_;
}

// Only builds the sync; the first step of startup() calls start() on it.
LibrarySync& HarmoladeApplication::sync() {
    if (!sync_) {
        syncSecrets_ = defaultSecretStore();  // held, so the sync's store outlives a later replacement
        LibrarySync::Options options;
        options.analytics = analytics_.get();
        options.catalog = catalog_.get();
        // LibrarySync gets the secret store by reference, so syncSecrets_ has to be filled before
        // this line and kept as a member.
        sync_ = std::make_unique<LibrarySync>(*library_, *settings_, *syncSecrets_, *account_,
                                              account_->api(), *scheduler_, std::move(options));
    }
    return *sync_;
}

// Works on the same settings store as sources(), which builds on this object.
MusicSources& HarmoladeApplication::musicSources() {
    if (!musicSources_) {
        MusicSources::Setup setup;
        setup.appVersion = config_.version;
        setup.directConnectionDomain = config_.plexDirectDomain;
        musicSources_ = std::make_unique<MusicSources>(*network_, settings_->store(), std::move(setup));
    }
    return *musicSources_;
}

// Returned as a shared pointer, so a receiver can hold on to the load. It reads through a
// RhythmboxLibraryFile of its own, apart from the one the constructor may give to musicLibrary_.
std::shared_ptr<MusicLibraryLoad> HarmoladeApplication::musicLibraryLoad() {
    if (!musicLibraryLoad_) musicLibraryLoad_ = std::make_shared<MusicLibraryLoad>(std::make_shared<RhythmboxLibraryFile>());
    return musicLibraryLoad_;
}

std::shared_ptr<AudioTagCache> HarmoladeApplication::audioTags() {
    if (!audioTags_) audioTags_ = std::make_shared<AudioTagCache>();
    return audioTags_;
}

SourceStore& HarmoladeApplication::sources() {
    if (!sources_)
        sources_ = std::make_unique<SourceStore>(musicSources(), settings_->store(), SourceSecrets(SourceStore::kSecretService));
    return *sources_;
}

KeyboardPresence& HarmoladeApplication::keyboard() {
    if (!keyboard_) keyboard_ = DeviceKeyboard::forSystem();
    return *keyboard_;
}

// Building the factory pulls in much of the application: the analyser, words and keyboard through
// the arguments of env, then the edit sharing, the commands key and the song finder with all that
// it needs.
SongScreenFactory& HarmoladeApplication::songScreens() {
    if (!songScreens_) {
        SongScreenEnv env(*library_, *preparer_, analyzer(), words(), *analytics_, *settings_, *scheduler_, keyboard());
        // env keeps only a plain pointer to this object, so it is held in a member and outlives
        // the function.
        songEditSharing_ = std::make_unique<AccountEditSharing>(*account_, editSharing());
        env.editSharing = songEditSharing_.get();
        // Video songs play the configured service's player; its outside links open in the browser.
        env.makeVideo = [this] {
            // Called for each video wanted: every call makes a new controller, and the caller owns
            // it. The lambda captures this and reads config_ and urlOpener_ at that moment.
            return std::make_unique<YouTubeVideoController>(YouTubeVideoController::Setup::standard(config_, urlOpener_));
        };
        env.catalog = catalog_.get();
        env.commandsKey = &songCommandsKey();
        // Like makeVideo, this gives the caller a new sheet on each call. The services go in by
        // reference and stay owned by this object.
        env.makeTabBrowser = [this](const Song& song, const std::optional<QUrl>& start) {
            return std::make_unique<TabBrowserSheet>(
                song, start, TabSite::from(config_),
                TabBrowserSheet::Services{*settings_, *analytics_, *urlOpener_, *scheduler_});
        };
        env.findSongs = &findSongs();
        // env is moved into the factory, so its fields must be set above this line; a later change
        // to env would not reach the factory.
        songScreens_ = std::make_unique<SongScreenFactory>(std::move(env));
    }
    return *songScreens_;
}

// StrictMode makes a malformed configured address an invalid QUrl instead of a repaired one: a
// stray percent sign, for example, is rejected, where the default mode would turn it into %25.
SourcesSettings& HarmoladeApplication::sourcesSettings() {
    if (!sourcesSettings_) {
        PlexSignIn::Setup plex;
        plex.serviceBase = QUrl(config_.plexServiceBase, QUrl::StrictMode);
        plex.webSignInPage = QUrl(config_.plexSignInPage, QUrl::StrictMode);
        sourcesSettings_ = std::make_unique<SourcesSettings>(
            SourceServices{sources(), musicSources(), PlexSignIn(musicSources(), std::move(plex)), *urlOpener_});
    }
    return *sourcesSettings_;
}

SelfDeclaredAgeRange& HarmoladeApplication::ageRange() {
    if (!ageRange_) ageRange_ = std::make_unique<SelfDeclaredAgeRange>();
    return *ageRange_;
}

WordsSettings& HarmoladeApplication::wordsSettings() {
    if (!wordsSettings_) wordsSettings_ = std::make_unique<WordsSettings>(words(), *settings_, *analytics_, ageRange());
    return *wordsSettings_;
}

EditSharing& HarmoladeApplication::editSharing() {
    if (!editSharing_) editSharing_ = std::make_unique<EditSharing>(*settings_, *account_);
    return *editSharing_;
}

SharedEditsSettings& HarmoladeApplication::sharedEditsSettings() {
    if (!sharedEditsSettings_)
        sharedEditsSettings_ = std::make_unique<SharedEditsSettings>(*settings_, *account_, *analytics_);
    return *sharedEditsSettings_;
}

FindSongSheets& HarmoladeApplication::findSongs() {
    if (!findSongs_) {
        // The last part calls menus() only when the settings are asked for, so MenuCommands need
        // not exist yet. The other accessors run right here and build the queue, the sources and
        // the commands if they are still absent.
        auto services = std::make_shared<AppFindSongServices>(AppFindSongServices::Parts{
            library(), queue(), preparer(), sources(), analytics(), urlOpener(), commands(), network(), config(),
            musicLibraryLoad(), audioTags(), [this] { menus().openSettings(); }});
        findSongs_ = std::make_unique<FindSongSheets>(std::move(services), scheduler());
    }
    return *findSongs_;
}

SignedInGate& HarmoladeApplication::gate() {
    if (!gate_) {
        gate_ = std::make_unique<SignedInGate>(*account_);
        // Each time the gate asks again (after a sign-out) the sign-in screen starts afresh, at its
        // e-mail step. Calls of the screen before keep running against the account store; what they
        // would have shown goes with the old model.
        connect(gate_.get(), &SignedInGate::openChanged, this, [this] {
            // Only the change to closed resets anything; when the gate opens, the sign-in model
            // and the library view are left as they are.
            if (gate_->isOpen()) return;
            // The library view goes with its open sheets, so their close handlers never run: the
            // account sheet's flag outlives the view and is reset here, or "Account" would stay dead.
            if (libraryView_) libraryView_->setShowingAccount(false);
            // The members are tested directly here. Going through accountSheet() or libraryView()
            // would build an object at sign-out merely to reset it.
            if (accountSheet_) accountSheet_->closed();
            if (!signIn_) return;
            // release() empties signIn_ before signInChanged is emitted, so whoever reads the
            // model again on that signal gets a new one from signIn(). The old model is deleted
            // only once control is back in the event loop, so code still running in it, or QML
            // still bound to it, does not lose it in the middle of this call.
            signIn_.release()->deleteLater();
            emit signInChanged();
        });
    }
    return *gate_;
}

// Can build more than one model in a run, because the handler in gate() empties signIn_ each time
// the gate closes. Do not keep the returned reference across a sign-out.
SignInModel& HarmoladeApplication::signIn() {
    if (!signIn_) signIn_ = std::make_unique<SignInModel>(*account_);
    return *signIn_;
}

// Also builds the importer, the commands and the queue, whose adding rows the view shows. The
// connection to the shared notifier names the view as its receiver, so Qt drops it when the view
// is destroyed.
LibraryViewModel& HarmoladeApplication::libraryView() {
    if (!libraryView_) {
        // These callbacks ask the services at each call, so a sign-in or a changed setting counts
        // without a new view. SuggestedTabs is a temporary that lasts for the one remember call.
        SuggestionServices suggestions{
            [this] { return account_->isSignedIn(); },
            [this] { return settings_->value(keys::listeningAppleMusicLinked); },
            [this] { return catalog_->suggestions(); },
            matchKey,
            [this](const Catalog::Suggestion& picked) { SuggestedTabs(*settings_, *scheduler_).remember(picked); },
        };
        // The braces fill LibraryServices by position, so the entries must keep the order of its
        // fields, and the two nullptr entries leave theirs empty.
        libraryView_ = std::make_unique<LibraryViewModel>(LibraryServices{
            *library_,
            *preparer_,
            importer(),
            commands(),
            *settings_,
            *analytics_,
            *account_,
            *revealer_,
            [this](const std::filesystem::path& file) { return queue().add(file, std::nullopt, std::nullopt, "file"); },
            std::move(suggestions),
            [this] { return listening_->link(); },
            nullptr,
            nullptr,
            queue().addingRows(),
        });
        // A new listening summary may bring other suggestions.
        connect(&ListeningTasteNotifier::shared(), &ListeningTasteNotifier::uploaded, libraryView_.get(),
                &LibraryViewModel::loadSuggestions);
    }
    return *libraryView_;
}

InstrumentPickerModel& HarmoladeApplication::instrumentPicker() {
    if (!instrumentPicker_) instrumentPicker_ = std::make_unique<InstrumentPickerModel>(*settings_);
    return *instrumentPicker_;
}

ArrivingTabPrompt& HarmoladeApplication::arrivingTab() {
    if (!arrivingTab_) arrivingTab_ = std::make_unique<ArrivingTabPrompt>(importer(), *library_);
    return *arrivingTab_;
}

MenuCommands& HarmoladeApplication::menus() {
    if (!menus_) menus_ = std::make_unique<MenuCommands>(commands(), *updater_, *urlOpener_, config_);
    return *menus_;
}

// One key object serves both sides: the song screens get its address in songScreens() and the song
// menu gets the same address in songMenu(). Two separate objects would cut the link between them.
SongCommandsKey& HarmoladeApplication::songCommandsKey() {
    if (!songCommandsKey_) songCommandsKey_ = std::make_unique<SongCommandsKey>();
    return *songCommandsKey_;
}

SongMenu& HarmoladeApplication::songMenu() {
    if (!songMenu_) songMenu_ = std::make_unique<SongMenu>(*settings_, &songCommandsKey());
    return *songMenu_;
}

// Nothing runs here; windowShown starts the sequence. The steps are passed by position, and the
// second and fourth hand back the result of their call to the sequence. sync() is built at the
// latest when the first step runs.
StartupSequence& HarmoladeApplication::startup() {
    if (!startup_) {
        startup_ = std::make_unique<StartupSequence>(StartupSequence::Steps{
            [this] { sync().start(); },
            [this] { return Tutorial::addSongs(*library_, *settings_); },
            [this] { preparer_->resumePending(); },
            [this] { return metadata_->backfill(*library_); },
        });
    }
    return *startup_;
}

CatalogSync& HarmoladeApplication::catalogSync() {
    if (!catalogSync_)
        catalogSync_ = std::make_unique<CatalogSync>(*account_, *catalog_, *listening_, *settings_,
                                                     CatalogSync::ProfileKeys{keys::playerInstrument, keys::playerGuitarStyle});
    return *catalogSync_;
}

AccountSheet& HarmoladeApplication::accountSheet() {
    if (!accountSheet_) accountSheet_ = std::make_unique<AccountSheet>(*account_, *listening_, *settings_);
    return *accountSheet_;
}

// Sorts what the desktop hands over into four routes. A file takes the same queue call as one
// added in the library view, with the same "file" label, so both ways in behave alike. The last
// route goes through libraryView(), which builds the view if an error comes before anything else
// has asked for it.
void HarmoladeApplication::openUrls(const QList<QUrl>& urls) {
    const openedFiles::Routes routes{
        [this](const std::filesystem::path& file) { return queue().add(file, std::nullopt, std::nullopt, "file"); },
        [this](const Song& song) { importer().setSongToOpen(song); },
        [this](const QUrl& url) { importer().handle(url); },
        [this](const QString& message) { libraryView().showImportError(message); },
    };
    openedFiles::route(urls, routes, this);
}

// The window is asked to come forward before any file is handled, and also when the list is empty,
// as when the application is simply started a second time.
void HarmoladeApplication::receiveFromAnotherStart(const QList<QUrl>& urls) {
    emit raiseRequested();
    openUrls(urls);
}

// The calls are made only for their side effect of building, so the references are dropped.
// songScreens() would pull in most of the others by itself, but not the importer or the sync.
void HarmoladeApplication::makeEnvironmentObjects() {
    analyzer();
    words();
    importer();
    queue();
    commands();
    sync();
    sources();
    songScreens();
}

// Returns null when the QML does not load or its root is not a window, so the caller has to check.
// The import path, the network factory and the initial properties must be set before load(), which
// creates the objects that use them.
QQuickWindow* HarmoladeApplication::loadLibraryWindow(QQmlApplicationEngine& engine) {
    makeEnvironmentObjects();
    // The icon of every window; the desktop finds the same one in the icon theme by the .desktop file.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Harmolade/org.harmolade.Harmolade.svg")));
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine does not take ownership of the factory, so the engine has to be destroyed before
    // this object.
    engine.setNetworkAccessManagerFactory(artworkNetwork_.get());
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(this))}});
    // A qrc address loads synchronously, which is why the root objects can be read a few lines
    // further down.
    engine.load(QUrl(QStringLiteral("qrc:/Harmolade/Application/LibraryWindow.qml")));
    // The application ships one set of QML files and no selectors: the file selector the engine sets
    // up as it loads would look up every image's and file's address in vain, tens of milliseconds
    // each time a song screen is made.
    for (QQmlAbstractUrlInterceptor* interceptor : engine.urlInterceptors()) engine.removeUrlInterceptor(interceptor);
    // load() has no return value: a failure shows only as a missing root object. On success the
    // last one in the list is the one just loaded.
    if (engine.rootObjects().isEmpty()) return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
}

// Builds the gate, the catalogue sync and the startup sequence if this is their first use. The
// gate learns of the window before the startup steps begin.
void HarmoladeApplication::windowShown() {
    gate().setShown(true);
    catalogSync().setShown(true);
    startup().run();
}

// Mirrors windowShown in the same order. The startup sequence is cancelled but kept, so showing
// the window again calls run() on the same object.
void HarmoladeApplication::windowClosed() {
    gate().setShown(false);
    catalogSync().setShown(false);
    startup().cancel();
}

// These methods give the same objects as the typed accessors, but as plain QObject pointers. Most
// of them therefore build their object when first asked; the updater and the URL opener are there
// from the constructor on.
QObject* HarmoladeApplication::gateObject() { return &gate(); }
QObject* HarmoladeApplication::signInObject() { return &signIn(); }
QObject* HarmoladeApplication::libraryViewObject() { return &libraryView(); }
QObject* HarmoladeApplication::importerObject() { return &importer(); }
QObject* HarmoladeApplication::arrivingTabObject() { return &arrivingTab(); }
QObject* HarmoladeApplication::commandsObject() { return &commands(); }
QObject* HarmoladeApplication::menusObject() { return &menus(); }
QObject* HarmoladeApplication::songMenuObject() { return &songMenu(); }
QObject* HarmoladeApplication::songCommandsKeyObject() { return &songCommandsKey(); }
QObject* HarmoladeApplication::updaterObject() { return updater_.get(); }
QObject* HarmoladeApplication::sourcesObject() { return &sources(); }
QObject* HarmoladeApplication::accountSheetObject() { return &accountSheet(); }
QObject* HarmoladeApplication::urlOpenerObject() { return urlOpener_; }
QObject* HarmoladeApplication::songScreensObject() { return &songScreens(); }
QObject* HarmoladeApplication::sourcesSettingsObject() { return &sourcesSettings(); }
QObject* HarmoladeApplication::instrumentPickerObject() { return &instrumentPicker(); }
QObject* HarmoladeApplication::wordsSettingsObject() { return &wordsSettings(); }
QObject* HarmoladeApplication::sharedEditsObject() { return &sharedEditsSettings(); }

// The row model has no typed accessor, so it is built here on first use, and with it the sync if
// that does not exist yet.
QObject* HarmoladeApplication::syncRowObject() {
    if (!syncRow_) syncRow_ = std::make_unique<LibrarySyncRowModel>(sync());
    return syncRow_.get();
}
QObject* HarmoladeApplication::findSongsObject() { return &findSongs(); }

}  // namespace harmolade
