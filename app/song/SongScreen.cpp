/*
 * Holds one open song and ties together its player, video, tab page and the parts of the screen.
 * Library changes enter through librarySongsDidChange, which swaps the song held here and sends a
 * signal for what differs; the screen's own edits go to the library through updateLibrarySong, not
 * straight into that copy. Position, clock and playing state come from the video for a video-only
 * song and from the player otherwise. Values computed from several sources are kept as a snapshot,
 * so views hear of real changes alone. songAppeared and songDisappeared bracket the open time, and
 * late results check that flag.
 */
#include "app/song/SongScreen.h"

#include <algorithm>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "app/account/Analytics.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/CoachTargets.h"
#include "app/practice/PracticeTracker.h"
#include "app/practice/Tutorial.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongSettings.h"
#include "app/song/SongStems.h"
#include "app/song/TabScripts.h"
#include "app/song/TimeText.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/commands/SongCommandsModel.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/tour/SongTour.h"
#include "app/song/transport/PlayerPreparation.h"
#include "app/song/transport/SongTransport.h"
#include "app/song/video/SongVideo.h"
#include "app/web/YouTubeVideoController.h"
#include "app/words/SongWordsStore.h"
#include "core/WholeFile.h"
#include "core/audio/AudioFileDecoder.h"
#include "shared/SongFileNames.h"

namespace harmolade {

// Hands a factory's object over to Qt ownership: the parent is set before the unique_ptr lets go,
// so the object has an owner throughout and is deleted with the screen.
template <class T>
T* SongScreen::adopt(std::unique_ptr<T> object) {
    object->setParent(this);
    return object.release();
}

SongScreen::SongScreen(SongScreenEnv env, Song song, QObject* parent)
    : QObject(parent),
      env_(std::move(env)),
      song_(std::move(song)),
      settings_(new SongSettings(env_.settings, this)),
      player_(adopt(env_.makePlayer())),
      tab_(new TabController(env_.makePageHost(), this)),
      video_(adopt(env_.makeVideo())),
      editor_(new TabEditor(env_.scheduler, this)),
      practice_(std::make_shared<PracticeTracker>()),
      coachTargets_(new CoachTargets(this)) {
    // The parts receive the screen itself, so they are made in the body, once the player, tab,
    // video and settings exist.
    makeParts();
    // Taken before the inputs are followed, so that the first refreshDerived compares with the
    // real starting values and does not announce a change from defaults.
    derived_ = derivedNow();
    refreshChordChart();
    followDerivedInputs();
    wire();
}

// Closing happens here because QObject deletes the children after this body has run: the parts and
// the player that songDisappeared calls are still alive.
SongScreen::~SongScreen() {
    if (open_) songDisappeared();
}

// A factory in the environment replaces the standard part. The order matters to a constructor that
// reaches for another part through the screen: the parts assigned further down are not there yet.
void SongScreen::makeParts() {
    const SongScreenParts& parts = env_.parts;
    transport_ = parts.transport ? parts.transport(*this) : new SongTransport(*this);
    songPractice_ = parts.practice ? parts.practice(*this) : new SongPractice(*this);
    sync_ = parts.sync ? parts.sync(*this) : new SongSync(*this);
    tabs_ = parts.tabs ? parts.tabs(*this) : new SongTabs(*this);
    layout_ = parts.layout ? parts.layout(*this) : new SongLayout(*this);
    chordsWords_ = parts.chordsWords ? parts.chordsWords(*this) : new SongChordsWords(*this);
    songVideo_ = parts.video ? parts.video(*this) : new SongVideo(*this);
    tour_ = parts.tour ? parts.tour(*this) : new SongTour(*this);
    commands_ = parts.commands ? parts.commands(*this) : new SongCommandsModel(*this);
}

// ---- services ----

void SongScreen::replaceSong(Song song) {
    if (song == song_) return;
    // The new song is in place before the first signal, so a slot that reads the screen sees the
    // new values; the old one is kept for the comparisons below.
    const Song old = std::exchange(song_, std::move(song));
    emit songChanged();
    if (old.trickySections != song_.trickySections) emit trickySectionsChanged();
    // Compares presence, not the name: going from no tab to a tab is announced here, while one tab
    // file replacing another is covered by songChanged alone.
    if (old.tabFileName.has_value() != song_.tabFileName.has_value()) emit hasTabFileChanged();
    if (old.chordFixes != song_.chordFixes || old.wordFixes != song_.wordFixes) emit fixesChanged();
}

bool SongScreen::updateLibrarySong(const std::function<void(Song&)>& change) {
    return updateLibrarySong(env_.library, song_.id, change);
}

// Looks the song up by id and edits a copy of the library's current record, so changes saved since
// the screen took its own copy are not overwritten. `change` is not called when the song is gone.
// False means either that or a failed save.
bool SongScreen::updateLibrarySong(SongLibrary& library, const Uuid& id, const std::function<void(Song&)>& change) {
    const auto& songs = library.songs();
    const auto found = std::find_if(songs.begin(), songs.end(), [&id](const Song& s) { return s.id == id; });
    if (found == songs.end()) return false;
    Song changed = *found;
    change(changed);
    return library.save(changed).ok();
}

double SongScreen::playPosition() const { return isVideoOnly() ? video_->currentTime() : player_->currentTime(); }

// Converts through the tab's current time map, as audioTime does the other way; results change
// whenever a new map is set, so they should not be kept across a sync change.
double SongScreen::tabTime(double audioTime) const { return tab_->timeMap().tabTime(audioTime); }

double SongScreen::audioTime(double tabTime) const { return tab_->timeMap().audioTime(tabTime); }

// ---- state ----

void SongScreen::setContentMode(SongContentMode mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    emit contentModeChanged();
}

QString SongScreen::contentModeText() const { return QString::fromLatin1(toString(contentMode_)); }

void SongScreen::setContentModeText(const QString& mode) {
    // Text that names no mode is ignored and the current mode stays.
    if (auto parsed = songContentModeFromString(mode.toStdString())) setContentMode(*parsed);
}

void SongScreen::setSongDuration(std::optional<double> duration) {
    if (duration == songDuration_) return;
    songDuration_ = duration;
    emit songDurationChanged();
}

// An invalid QVariant reaches QML as undefined, which keeps an unknown length apart from a length
// of 0.
QVariant SongScreen::songDurationForViews() const { return songDuration_ ? QVariant(*songDuration_) : QVariant(); }

void SongScreen::setNote(std::optional<QString> note) {
    if (note == note_) return;
    note_ = std::move(note);
    emit noteChanged();
}

// ---- derived values ----

PlaybackClock* SongScreen::clock() const { return isVideoOnly() ? video_->clock() : player_->clock(); }

bool SongScreen::isPlaying() const { return isVideoOnly() ? video_->isPlaying() : player_->isPlaying(); }

const SongAnalysis* SongScreen::analysis() const { return env_.analyzer.analysis(song_.id); }

// A song with a recording counts as having chords even before its analysis exists. A video-only
// song needs an analysis with beats.
bool SongScreen::hasChords() const {
    if (!isVideoOnly()) return !song_.audioFileName.empty();
    const SongAnalysis* record = analysis();
    return record && !record->beats.empty();
}

bool SongScreen::playerControlsCollapsed() const { return settings_->controlsCollapsed(); }

void SongScreen::setPlayerControlsCollapsed(bool collapsed) { settings_->setControlsCollapsed(collapsed); }

std::string SongScreen::partStemName() const {
    // The namespace must be written out: inside the class the plain name finds this member, which
    // takes no arguments, and hides the free function. The same holds for the wrappers below.
    return harmolade::partStemName(settings_->instrumentRaw(), player_->stemNames());
}

std::vector<std::string> SongScreen::mixStemNames() const { return harmolade::mixStemNames(player_->stemNames()); }

bool SongScreen::hasGuitarStem() const { return harmolade::hasGuitarStem(player_->stemNames()); }

bool SongScreen::playsOriginalOnly() const { return harmolade::playsOriginalOnly(player_->stemNames()); }

QString SongScreen::stemLabel(const QString& name) const {
    return harmolade::stemLabel(name.toStdString(), player_->stemNames());
}

QStringList SongScreen::mixStemNamesForViews() const {
    QStringList names;
    for (const auto& name : mixStemNames()) names << QString::fromStdString(name);
    return names;
}

int SongScreen::currentTrackIndex() const {
    return harmolade::currentTrackIndex(tab_->shownTracks(), song_.visibleTracks, tab_->tracks());
}

const TrackInfo* SongScreen::currentTrack() const { return trackWithIndex(tab_->tracks(), currentTrackIndex()); }

std::optional<int> SongScreen::standardTuningShift() const { return harmolade::standardTuningShift(currentTrack()); }

TunerTuning SongScreen::tunerTuning() const { return harmolade::tunerTuning(currentTrack(), player_->semitones()); }

QVariant SongScreen::standardTuningShiftForViews() const {
    const auto shift = standardTuningShift();
    return shift ? QVariant(*shift) : QVariant();
}

QVariantList SongScreen::tunerNotesForViews() const {
    QVariantList notes;
    for (const int note : tunerTuning().notes) notes.append(note);
    return notes;
}

// Stores the choice as a list of one track, replacing any earlier selection, and tells the page as
// well. The page is told even when the save fails.
void SongScreen::setShownTrack(int index) {
    updateLibrarySong([index](Song& s) { s.visibleTracks = std::vector<int>{index}; });
    tab_->run(tabScripts::showTracks({index}));
}

// Gives 11 rates, 0.5, 0.55 and so on up to 1.0. Counting in whole percent keeps rounding errors
// from adding up, so the last is exactly 1.0. The list is built on the first call and the
// reference stays valid afterwards.
const std::vector<float>& SongScreen::speedChoices() {
    static const std::vector<float> choices = [] {
        std::vector<float> rates;
        for (int percent = 50; percent <= 100; percent += 5) rates.push_back(static_cast<float>(percent) / 100.0F);
        return rates;
    }();
    return choices;
}

// Reads the live sources, not derived_, so it can be compared with the last snapshot. A value
// added here also needs its comparison in refreshDerived, or its change goes unannounced.
SongScreen::Derived SongScreen::derivedNow() const {
    Derived d;
    d.isVideoOnly = isVideoOnly();
    d.isPlaying = isPlaying();
    d.hasChords = hasChords();
    d.stems = player_->stemNames();
    d.partStemName = partStemName();
    d.trackIndex = currentTrackIndex();
    d.standardTuningShift = standardTuningShift();
    d.tunerTuning = tunerTuning();
    return d;
}

void SongScreen::refreshDerived() {
    const Derived now = derivedNow();
    // The snapshot is replaced before any signal goes out: a slot that leads back here then
    // compares with the new values and does not announce the same change twice.
    const Derived before = std::exchange(derived_, now);
    if (now.isVideoOnly != before.isVideoOnly) emit isVideoOnlyChanged();
    if (now.isPlaying != before.isPlaying) emit isPlayingChanged();
    if (now.hasChords != before.hasChords) emit hasChordsChanged();
    if (now.stems != before.stems || now.partStemName != before.partStemName) emit stemsChanged();
    // One signal covers three values, since they all depend on the current track. A new pitch can
    // alter the tuner's tuning while the track stays the same, and that must be announced too.
    if (now.trackIndex != before.trackIndex || now.standardTuningShift != before.standardTuningShift ||
        now.tunerTuning != before.tunerTuning)
        emit trackChanged();
}

// Checks twice for sameness: equal inputs skip building the chart, and an equal chart built from
// different inputs skips the signal. Without an analysis that has beats the inputs stay empty,
// fixes included, and an existing chart is removed.
void SongScreen::refreshChordChart() {
    ChartInputs inputs;
    if (const SongAnalysis* record = analysis(); record && !record->beats.empty()) {
        inputs.analysis = *record;
        inputs.fixes = chordsWords_->communityChordFixes();
        // The song's own fixes follow the community's. The order is part of what is compared and
        // of what the chart is built from, so swapping them is not neutral.
        if (song_.chordFixes) inputs.fixes.insert(inputs.fixes.end(), song_.chordFixes->begin(), song_.chordFixes->end());
    }
    if (inputs == chartInputs_) return;
    chartInputs_ = std::move(inputs);
    std::optional<ChordChart> chart;
    if (chartInputs_.analysis) chart.emplace(*chartInputs_.analysis, chartInputs_.fixes);
    if (chart == chordChart_) return;
    chordChart_ = std::move(chart);
    emit chordChartChanged();
}

// The name is checked because it is joined to the song's folder: an absolute name would replace
// the folder altogether. The file's existence is not tested, so callers must cope with a failed
// read.
std::optional<std::filesystem::path> SongScreen::recordingFile() const {
    if (!isSafeSongFileName(song_.audioFileName)) return std::nullopt;
    return env_.library.folder(song_.id) / song_.audioFileName;
}

// ---- opening and closing ----

void SongScreen::songAppeared() {
    // Makes a repeated call harmless, so the song is neither counted nor loaded twice. The flag is
    // set before any work because callbacks started below test it.
    if (open_) return;
    open_ = true;

    env_.analytics.capture(AnalyticsEvent::songOpened, {{"tutorial", Tutorial::isBuiltIn(song_.id)},
                                                        {"has_tab", song_.tabFileName.has_value()},
                                                        {"ready", song_.stemsReady}});

    const Date now = env_.scheduler.now();
    updateLibrarySong([now](Song& s) { s.lastPlayedAt = now; });

    // The stored view wins. Without one, a song with a tab file opens on the tab and one without
    // opens on chords.
    SongContentMode mode = song_.lastView.value_or(song_.tabFileName ? SongContentMode::tab : SongContentMode::chords);
    if (mode == SongContentMode::words && !env_.words.isSpeechAvailable()) mode = SongContentMode::chords;
    // A mode that only follows from what the song has is no choice of the user's: stored, it would keep
    // a song opened before its tab arrived on chords once the tab is there.
    showingFallbackMode_ = !song_.lastView;
    // contentModeChanged goes out inside this call, so the flag has to be up around it and down
    // again right after, when a change of mode is once more a choice to store.
    setContentMode(mode);
    showingFallbackMode_ = false;

    applyTabScale(settings_->tabSize());

    env_.analyzer.prioritize(song_.id);
    env_.words.moveToFront(song_.id);

    chordsWords_->appear();

    // A song that was never synced gets a map with no points and just its offset. It is set before
    // the tab is loaded further down.
    tab_->setTimeMap(TabTimeMap(song_.syncPoints.value_or(std::vector<SyncPoint>{}), song_.tabOffset));

    installHooks();

    if (isVideoOnly()) {
        video_->load(*song_.youtubeID);
    } else {
        loadPlayer();
        // Preparation starts while the original recording is already loaded for playing;
        // librarySongsDidChange picks up the stems when the library reports them ready.
        if (!song_.stemsReady) env_.preparer.prepare(song_);
        if (const auto file = recordingFile()) {
            // Reading the length may decode the whole file: on a worker, for the song still open then.
            QtConcurrent::run(&longWorkPool(), [file = *file] { return audioDuration(file); })
                .then(this, [this, id = song_.id](std::optional<double> duration) {
                    // With the screen as context, this runs on the screen's thread and is dropped
                    // if the screen is destroyed. The id was copied when the work began, as song_
                    // may be replaced meanwhile. A length that could not be read leaves the old
                    // value.
                    if (open_ && song_.id == id && duration) setSongDuration(*duration);
                });
        }
    }

    loadTabIntoView();

    tour_->tutorialStepChanged();
    tabs_->loadRecommendedTab();
    commands_->songAppeared();
}

void SongScreen::songDisappeared() {
    // Closing can come from outside and again from the destructor; the second call does nothing.
    // The flag falls first, so a length or a new tab that arrives during or after the closing is
    // ignored.
    if (!open_) return;
    open_ = false;
    chordsWords_->disappear();
    songPractice_->savePractice();
    // The next song's screen opens as this one closes: its player takes this output over.
    player_->releaseOutput();
    video_->unload();
    tabs_->songDisappeared();
    commands_->songDisappeared();
}

// Inactive, hidden and suspended all pause the video. The audio player is not touched here, and
// nothing resumes the video on return.
void SongScreen::scenePhaseChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) video_->run(QStringLiteral("pause()"));
}

// ---- members the parts share ----

void SongScreen::showNote(const QString& text) {
    setNote(text);
    // The timer clears the note just when it still shows the same text. If A is followed by B
    // before A's time is up, A's timer finds B and leaves it for B's own timer.
    env_.scheduler.singleShot(kNoticeLifetime, this, [screen = guard(), text] {
        if (screen && screen->note_ == text) screen->setNote(std::nullopt);
    });
}

QString SongScreen::timeText(double seconds) { return harmolade::timeText(seconds); }

// Tries stems when they are ready and the original is not preferred, otherwise the recording. A
// failed stem load is reported as such and does not fall back to the recording. With neither to
// load, the preparation is told nothing.
void SongScreen::loadPlayer() {
    if (song_.stemsReady && !transport_->preferOriginal()) {
        const auto stems = env_.library.stems(song_);
        Result<void> loaded = player_->load(stems);
        // A record that says ready with no stems on disk (a deleted folder, a record that arrived
        // without its files) leaves nothing to play: a failed load, not a player waiting forever.
        if (loaded.ok() && stems.empty()) loaded = makeError("SongScreen", "The song's stems are missing.");
        transport_->preparation()->playerLoaded(loaded, true);
    } else if (const auto file = recordingFile()) {
        transport_->preparation()->playerLoaded(player_->load({{"original", *file}}), false);
    }
}

// A song missing from the list leaves the screen on its last copy.
void SongScreen::librarySongsDidChange(const std::vector<Song>& songs) {
    const auto found = std::find_if(songs.begin(), songs.end(), [&id = song_.id](const Song& s) { return s.id == id; });
    if (found == songs.end()) return;
    // Both flags compare old with new, so they must be read before replaceSong overwrites song_.
    // The first is true just for the step from not ready to ready, not for later saves of a ready
    // song.
    const bool stemsJustReady = !song_.stemsReady && found->stemsReady;
    const bool wasVideoOnly = isVideoOnly();
    replaceSong(*found);

    // The song has gained a recording while open. The video gives way to the player, and what
    // songAppeared set up for the video is redone: time map, player and length. From here
    // isVideoOnly steers position and clock to the player.
    if (wasVideoOnly && !isVideoOnly()) {
        video_->unload();
        tab_->setTimeMap(TabTimeMap(song_.syncPoints.value_or(std::vector<SyncPoint>{}), song_.tabOffset));
        loadPlayer();
        setSongDuration(player_->duration());
    }
    if (stemsJustReady) {
        if (!transport_->preferOriginal()) transport_->setPreferOriginal(false);
        sync_->lineUpIfNeverSynced();
    }
}

void SongScreen::libraryAttachedTab(const QString& songId) {
    // Uuids are compared in their text form. A tab for another song, or one that arrives while
    // this screen is closed, is left alone; songAppeared loads the stored file anyway.
    if (!open_ || songId != QString::fromStdString(song_.id.toString())) return;
    tabs_->takeNewTab();
}

void SongScreen::applyTabScale(double tabSize) { tab_->run(tabScripts::setScale(tabSize)); }

void SongScreen::sendSpeedToPage(float rate) { tab_->run(tabScripts::setSpeed(rate)); }

// Leaves quietly when there is no tab, its name is refused or the file cannot be read.
// tabLoadStarted comes after these checks, so a load is not announced that will not happen.
void SongScreen::loadTabIntoView() {
    if (!song_.tabFileName || !isSafeSongFileName(*song_.tabFileName)) return;
    const auto bytes = readWholeFile(env_.library.folder(song_.id) / *song_.tabFileName);
    if (!bytes) return;
    tabs_->tabLoadStarted();
    tab_->run(tabScripts::loadBase64(QByteArray::fromStdString(*bytes)));
    // Sent after the load, because the track numbers belong to the file just loaded. Without a
    // stored choice the page keeps its own.
    if (song_.visibleTracks) tab_->run(tabScripts::showTracks(*song_.visibleTracks));
}

// Shows tab bytes directly, without reading the library or announcing a load to the tabs part. It
// repeats the tracks now shown on the page, where loadTabIntoView uses the stored ones.
void SongScreen::showTab(const QByteArray& tabFile) {
    tab_->run(tabScripts::loadBase64(tabFile));
    if (!tab_->shownTracks().empty()) tab_->run(tabScripts::showTracks(tab_->shownTracks()));
}

}  // namespace harmolade
