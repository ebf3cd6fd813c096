/*
 * Connects the song screen to chords, words and the edits shared between players: it corrects
 * chords and words, merges other players' edits, builds both menus and chooses the words prompt.
 * Data flows from the stores and the song through mergedCommunityEdits() and shownWords() to
 * shownSheet(), each cached until an input changes. Whoever changes an input must drop the caches
 * behind it before emitting, because listeners read them again at once. The user's fixes go into
 * the library song, and sync_ decides when to fetch or upload shared edits.
 */
#include "app/song/chordswords/SongChordsWords.h"

#include <utility>

#include "app/account/Analytics.h"
#include "app/playback/StemPlayer.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/ChordsWordsRules.h"
#include "app/song/chordswords/SongEditSharing.h"
#include "app/sync/EditSharing.h"
#include "app/words/ChordVoicing.h"
#include "app/words/SongWordsStore.h"
#include "shared/IcuText.h"

namespace harmolade {

namespace {

// How far a shared word edit may lie from a transcribed word's start and still apply to it.
constexpr double kWordEditTolerance = 0.15;
// The gap between the notes of a chord played to the user.
constexpr double kListenStrum = 0.03;

const QString kUndoSymbol = QStringLiteral("arrow.uturn.backward");

}  // namespace

// The screen is the QObject parent and deletes this object. The callbacks given to sync_ use this
// object and the screen, but none of them runs before appear().
SongChordsWords::SongChordsWords(SongScreen& screen)
    : QObject(&screen),
      screen_(screen),
      sync_([this] { return sharedEditsKey(); }, [this] { return sharedFixesKey(); },
            [this](SharedEditsSync::Run run) { fetchCommunityEdits(run); }, [this] { uploadSharedFixes(); }) {
    SongWordsStore& words = screen_.env().words;
    connect(&words, &SongWordsStore::wordsChanged, this, [this] {
        // The merge of other players' edits uses the words record, so it is dropped first;
        // wordsInputsChanged() then drops the words and the sheet built on it.
        merged_.reset();
        wordsInputsChanged();
        emit menusChanged();
    });
    // The status affects the prompt and the menu but not the words themselves, so the caches stay.
    connect(&words, &SongWordsStore::statusChanged, this, [this] {
        emit wordsViewChanged();
        emit menusChanged();
    });
    connect(&screen_, &SongScreen::songChanged, this, [this] {
        emit wordsViewChanged();
        emit menusChanged();
    });
    connect(&screen_, &SongScreen::fixesChanged, this, &SongChordsWords::wordsInputsChanged);
    connect(&screen_, &SongScreen::chordChartChanged, this, [this] {
        // Only the sheet depends on the chart; the shown words are kept and used again for the
        // next sheet.
        shownSheet_.reset();
        emit wordsViewChanged();
    });
    connect(&screen_.env().analyzer, &SongAnalyzer::statusChanged, this, &SongChordsWords::wordsViewChanged);
    SongSettings& settings = screen_.settings();
    // Showing swear words changes the words, so the caches go. The automatic setting below changes
    // only the prompt, so a signal is enough there.
    connect(&settings, &SongSettings::showSwearWordsChanged, this, &SongChordsWords::wordsInputsChanged);
    connect(&settings, &SongSettings::wordsAutomaticChanged, this, &SongChordsWords::wordsViewChanged);
    connect(&settings, &SongSettings::simpleChordsChanged, this, &SongChordsWords::menusChanged);
    connect(&settings, &SongSettings::chordLaneShownChanged, this, &SongChordsWords::menusChanged);
    // Signing in or out is part of the fetch key, so it can start a new fetch.
    if (SongEditSharing* shared = sharing())
        connect(shared, &SongEditSharing::signedInChanged, this, &SongChordsWords::sharedEditsKeyChanged);
}

SongChordsWords::~SongChordsWords() = default;

// May be null, so each caller checks it before use.
SongEditSharing* SongChordsWords::sharing() const { return screen_.env().editSharing; }

// ---- seams ----

void SongChordsWords::appear() {
    SongWordsStore& store = screen_.env().words;
    if (store.isSpeechAvailable()) {
        // The languages arrive later. With this object as the context, the continuation runs in
        // its thread and is not called after it is destroyed.
        store.languages().then(this, [this](const QList<QLocale>& languages) { setWordLanguages(languages); });
    }
    sync_.appear();
}

void SongChordsWords::disappear() { sync_.disappear(); }

// The reference can point into the cached merge and ends with merged_.reset(). Copy the list to
// keep it across a change of edits or words.
const std::vector<ChordFix>& SongChordsWords::communityChordFixes() const { return mergedCommunityEdits().chordFixes; }

// Does nothing while the song is not shown, or when the key text comes out the same.
void SongChordsWords::sharedEditsKeyChanged() { sync_.keyInputChanged(); }

void SongChordsWords::sharedFixesChanged() { sync_.fixesInputChanged(); }

// ---- chords ----

void SongChordsWords::fixChord(int beat) {
    const auto& chart = screen_.chordChart();
    // There may be no chart at the time, and the beat comes from outside, so both are checked
    // before indexing.
    if (!chart || beat < 0 || beat >= static_cast<int>(chart->beats.size())) return;
    // The fix covers the whole stretch of the chord around the beat, not just the one beat.
    const ChordChart::Span span = chart->chordSpan(beat);
    setFixingChord(ChordFixTarget{span.start, span.end, chart->beats[static_cast<std::size_t>(beat)].chord, chart->key});
}

void SongChordsWords::setFixingChord(std::optional<ChordFixTarget> target) {
    // An equal target emits nothing, so a sheet that is already open is left alone.
    if (target == fixingChord_) return;
    // A target with another start is a new sheet: the old one closes first.
    if (target && fixingChord_ && target->start != fixingChord_->start) {
        // Listeners get one signal with no target and then one with the new target. With a sheet
        // open at 12.0 s, choosing the chord at 16.0 s emits twice; a changed target with the same
        // start emits once.
        fixingChord_.reset();
        emit fixingChordChanged();
    }
    fixingChord_ = std::move(target);
    emit fixingChordChanged();
}

void SongChordsWords::listenToChord(const ChordLabel& chord) {
    const std::vector<int> notes = chordVoicing(chord);
    // A chord without a voicing has nothing to play.
    if (notes.empty()) return;
    screen_.player()->audition(notes, kListenStrum);
}

void SongChordsWords::saveChordFix(const ChordLabel& chord, const ChordFixTarget& target) {
    // The state before the change is kept as it was, including "no list at all", so undoing the
    // first fix brings back the absent list and not an empty one.
    chordFixUndo_.push_back(screen_.song().chordFixes);
    const ChordFix fix{target.start, target.end, chord.harte()};
    // The edit refers to the local fix, so updateLibrarySong() has to run it before returning.
    screen_.updateLibrarySong([&fix](Song& song) {
        if (!song.chordFixes) song.chordFixes.emplace();
        // The fix is appended even if the stretch already has one; earlier entries stay in the
        // list.
        song.chordFixes->push_back(fix);
    });
    screen_.analytics().capture(AnalyticsEvent::chordFixed,
                                {{"from", target.detected.harte()},
                                 {"to", chord.harte()},
                                 {"seconds", target.end - target.start},
                                 {"has_tab", screen_.song().tabFileName.has_value()},
                                 {"view", std::string(toString(screen_.contentMode()))}});
    // Comes after the save, so the fix is kept whatever the user answers.
    askToShareIfNeeded();
    emit menusChanged();
}

void SongChordsWords::saveChordFix(const ChordLabel& chord) {
    if (!fixingChord_) return;
    // A copy is needed, because closing the sheet on the next line clears fixingChord_.
    const ChordFixTarget target = *fixingChord_;
    setFixingChord(std::nullopt);
    saveChordFix(chord, target);
}

// Restores the whole list from before the last change instead of removing one entry, which also
// covers the step where all fixes were cleared.
void SongChordsWords::undoChordFix() {
    if (chordFixUndo_.empty()) return;
    auto previous = std::move(chordFixUndo_.back());
    chordFixUndo_.pop_back();
    screen_.updateLibrarySong([&previous](Song& song) { song.chordFixes = std::move(previous); });
    emit menusChanged();
}

void SongChordsWords::undoAllChordFixes() {
    // Clearing can be undone too. After fixes A and B the history holds "none" and [A]; this adds
    // [A, B], so the next undo brings both back.
    chordFixUndo_.push_back(screen_.song().chordFixes);
    screen_.updateLibrarySong([](Song& song) { song.chordFixes.reset(); });
    emit menusChanged();
}

// ---- other players' edits ----

const CommunityEdits& SongChordsWords::mergedCommunityEdits() const {
    // Builds the merge on first use and keeps it until the edits or the words record change.
    // Without edits it is not built at all.
    if (communityEdits_.empty()) return CommunityEdits::none();
    if (!merged_) merged_.emplace(communityEdits_, wordsRecord(), kWordEditTolerance);
    return *merged_;
}

void SongChordsWords::setCommunityEdits(std::vector<SharedEdit> edits) {
    // An answer equal to the current edits keeps the caches and emits nothing.
    if (edits == communityEdits_) return;
    // Has to be a copy: the list it is read from lives in merged_, which is reset below, and it is
    // compared at the end.
    const std::vector<ChordFix> chordsBefore = communityChordFixes();
    communityEdits_ = std::move(edits);
    // Dropped before the first signal, so that a listener does not get the merge of the old edits.
    merged_.reset();
    emit communityEditsChanged();
    emit menusChanged();
    wordsInputsChanged();
    // Emitted only if the merged chord fixes differ; edits that touch words alone leave the chords
    // as they are.
    if (communityChordFixes() != chordsBefore) emit communityChordFixesChanged();
}

// The first beat and the duration come from outside the settings, so a finished analysis can
// change the key and lead to another fetch, this time with the analysis at hand.
std::string SongChordsWords::sharedEditsKey() const {
    const SongAnalysis* analysis = screen_.env().analyzer.analysis(screen_.song().id);
    std::optional<double> firstBeat;
    if (analysis && !analysis->beats.empty()) firstBeat = analysis->beats.front();
    const SongEditSharing* shared = sharing();
    return chordsWords::sharedEditsKey(screen_.settings().sharedEdits(), firstBeat, screen_.songDuration(),
                                       shared && shared->isSignedIn());
}

// Includes the words record because the upload is made with it; see uploadSharedFixes().
std::string SongChordsWords::sharedFixesKey() const {
    const Song& song = screen_.song();
    return chordsWords::sharedFixesKey(song.chordFixes, song.wordFixes, wordsRecord());
}

void SongChordsWords::fetchCommunityEdits(SharedEditsSync::Run run) {
    SongEditSharing* shared = sharing();
    // With sharing off or not available, edits already applied are taken away at once and nothing
    // is fetched. The run was numbered before this call, so an older answer still on its way
    // cannot bring them back.
    if (!EditSharing::isOn(screen_.env().settings) || !shared) {
        setCommunityEdits({});
        return;
    }
    const Song& song = screen_.song();
    shared->communityEdits(song, screen_.env().analyzer.analysis(song.id), screen_.songDuration())
        .then(this, [this, run](const std::vector<SharedEdit>& edits) {
            // A newer key or the song going away overtook this run: its answer no longer counts.
            if (!sync_.isCurrent(run)) return;
            setCommunityEdits(edits);
            // An empty answer still replaces the edits above but is not reported as applied.
            if (!edits.empty())
                screen_.analytics().capture(AnalyticsEvent::sharedEditsApplied,
                                            {{"edits", static_cast<std::int64_t>(edits.size())}});
        });
}

void SongChordsWords::uploadSharedFixes() {
    SongEditSharing* shared = sharing();
    // Sending needs sharing to be on and the user signed in. The token is read separately, since
    // it can be absent even then.
    if (!shared || !EditSharing::isOn(screen_.env().settings) || !shared->isSignedIn()) return;
    const std::optional<QString> token = shared->sessionToken();
    if (!token) return;
    const Song& song = screen_.song();
    const auto copy = EditSharing::copy(song, screen_.env().analyzer.analysis(song.id), screen_.songDuration());
    // Without a description of this copy of the recording there is nothing to attach the fixes to,
    // so nothing is sent.
    if (!copy) return;
    // Absent lists count as empty and the upload still goes out, so it also happens after the last
    // fix was undone.
    const std::vector<ChordFix> chordFixes = song.chordFixes.value_or(std::vector<ChordFix>{});
    const std::vector<WordFix> wordFixes = song.wordFixes.value_or(std::vector<WordFix>{});
    shared->upload(*copy, SharedEdit::list(chordFixes, wordFixes, wordsRecord()), *token);
}

void SongChordsWords::answerShareQuestion(bool yes) {
    setAskingToShare(false);
    // Stored before the upload below, which checks EditSharing::isOn() and needs the new answer in
    // place.
    screen_.settings().setSharedEdits(yes ? QStringLiteral("on") : QStringLiteral("off"));
    screen_.analytics().capture(AnalyticsEvent::sharedEditsAnswered, {{"yes", yes}, {"where", std::string("first_fix")}});
    // The fix that led to the question was saved before the answer. Its text has not changed
    // since, so sync_ would not send it; it is sent here.
    if (yes) uploadSharedFixes();
}

void SongChordsWords::setAskingToShare(bool asking) {
    if (asking == askingToShare_) return;
    askingToShare_ = asking;
    emit askingToShareChanged();
}

void SongChordsWords::askToShareIfNeeded() {
    const SongEditSharing* shared = sharing();
    // The question comes up only while it is unanswered, and only for a signed-in user with a
    // token, for whom a yes can have an effect.
    if (EditSharing::isAnswered(screen_.env().settings) || !shared || !shared->isSignedIn() || !shared->sessionToken())
        return;
    setAskingToShare(true);
}

// ---- words ----

const SongWords* SongChordsWords::wordsRecord() const { return screen_.env().words.words(screen_.song().id); }

// The sheet is built from the shown words, so both are dropped together, before the signal that
// makes views read them again.
void SongChordsWords::wordsInputsChanged() {
    shownWords_.reset();
    shownSheet_.reset();
    emit wordsViewChanged();
}

const std::optional<std::vector<SongWords::Word>>& SongChordsWords::shownWords() const {
    // Two optionals are nested: the outer one says whether the value was worked out, the inner one
    // whether there are words. An empty inner value is stored as well, so a song without words is
    // not worked out again on each call.
    if (!shownWords_) {
        const SongWords* record = wordsRecord();
        if (!record || record->words.empty()) {
            shownWords_.emplace(std::nullopt);
        } else {
            shownWords_.emplace(chordsWords::shownWords(*record, screen_.settings().showSwearWords(),
                                                        mergedCommunityEdits(), screen_.song().wordFixes));
        }
    }
    return *shownWords_;
}

// Builds a sheet for the chart passed in, which need not be the screen's, so neither the cache of
// shown words nor that of the sheet is used or changed.
std::optional<ChordSheet> SongChordsWords::wordsSheet(const ChordChart& chart) const {
    const SongWords* record = wordsRecord();
    if (!record || record->words.empty()) return std::nullopt;
    return ChordSheet(chart, chordsWords::shownWords(*record, screen_.settings().showSwearWords(),
                                                     mergedCommunityEdits(), screen_.song().wordFixes));
}

const std::optional<ChordSheet>& SongChordsWords::shownSheet() const {
    if (!shownSheet_) {
        const auto& chart = screen_.chordChart();
        const auto& words = shownWords();
        // Needs both a chart and words; if either is missing, the absence is cached until one of
        // them changes.
        if (chart && words) shownSheet_.emplace(ChordSheet(*chart, *words));
        else shownSheet_.emplace(std::nullopt);
    }
    return *shownSheet_;
}

// Only gathers the inputs; the order of the rules is in chordsWords::promptFor(). A missing
// wordsRemoved counts as not removed.
WordsPrompt SongChordsWords::wordsPrompt() const {
    const Song& song = screen_.song();
    const SongWordsStore& store = screen_.env().words;
    return chordsWords::promptFor({store.status(song.id), store.words(song.id), song.stemsReady,
                                     screen_.settings().wordsAutomatic(), song.wordsRemoved.value_or(false)});
}

bool SongChordsWords::hasChart() const { return screen_.chordChart().has_value(); }

// Gives an empty chart when there is none; hasChart() tells the two cases apart.
ChordChart SongChordsWords::chartForViews() const { return screen_.chordChart().value_or(ChordChart()); }

bool SongChordsWords::analysisFailed() const {
    return screen_.env().analyzer.status(screen_.song().id) == SongAnalyzer::Status::failed;
}

QString SongChordsWords::analysisAdvice() const {
    return QString::fromStdString(screen_.env().analyzer.failureAdvice(screen_.song().id).value_or(""));
}

void SongChordsWords::fixWord(int index) {
    const auto& sheet = shownSheet();
    // The index counts the words of the shown sheet, which can differ from those of the
    // transcription once fixes are applied.
    if (!sheet || index < 0 || index >= static_cast<int>(sheet->words.size())) return;
    const SongWords::Word& word = sheet->words[static_cast<std::size_t>(index)];
    const QString text = QString::fromStdString(word.text);
    // Set before the check for an equal target, so choosing the same word again also puts the
    // draft back to the shown text.
    setWordDraft(text);
    // The target keeps the text as shown, with fixes applied, and the start time that a fix is
    // stored under.
    const WordFixTarget target{word.start, text};
    if (fixingWord_ == target) return;
    fixingWord_ = target;
    emit fixingWordChanged();
}

void SongChordsWords::dismissWordFix() {
    if (!fixingWord_) return;
    fixingWord_.reset();
    emit fixingWordChanged();
}

QString SongChordsWords::wordFixMessage() const {
    if (!fixingWord_) return {};
    return tr("Heard as “%1”.").arg(fixingWord_->heard);
}

void SongChordsWords::setWordDraft(const QString& draft) {
    if (draft == wordDraft_) return;
    wordDraft_ = draft;
    emit wordDraftChanged();
}

void SongChordsWords::saveWordFix(const QString& heard, const QString& text, double start) {
    const QString trimmed = text.trimmed();
    // Text that only gained spaces around it counts as unchanged and leaves no fix and no undo
    // step.
    if (trimmed == heard) return;
    wordFixUndo_.push_back(screen_.song().wordFixes);
    // An empty text is stored too and stands for a removed word; removeFixingWord() relies on
    // this.
    const WordFix fix{start, trimmed.toStdString()};
    screen_.updateLibrarySong([&fix](Song& song) {
        if (!song.wordFixes) song.wordFixes.emplace();
        song.wordFixes->push_back(fix);
    });
    screen_.analytics().capture(AnalyticsEvent::wordFixed, {{"removed", trimmed.isEmpty()},
                                                            {"view", std::string(toString(screen_.contentMode()))}});
    askToShareIfNeeded();
    emit menusChanged();
}

void SongChordsWords::saveWordDraft() {
    if (!fixingWord_) return;
    // Copied because dismissing clears fixingWord_. The draft is not cleared by that, so it can
    // still be saved below.
    const WordFixTarget target = *fixingWord_;
    dismissWordFix();
    saveWordFix(target.heard, wordDraft_, target.start);
}

void SongChordsWords::removeFixingWord() {
    if (!fixingWord_) return;
    const WordFixTarget target = *fixingWord_;
    dismissWordFix();
    saveWordFix(target.heard, QString(), target.start);
}

// Works like undoChordFix() with a history of its own, so chord and word fixes are undone
// separately.
void SongChordsWords::undoWordFix() {
    if (wordFixUndo_.empty()) return;
    auto previous = std::move(wordFixUndo_.back());
    wordFixUndo_.pop_back();
    screen_.updateLibrarySong([&previous](Song& song) { song.wordFixes = std::move(previous); });
    emit menusChanged();
}

void SongChordsWords::transcribeWords(const QString& locale) {
    screen_.setContentMode(SongContentMode::words);
    // Undo steps belong to the words of the earlier transcription, so they are dropped when a new
    // one is requested.
    wordFixUndo_.clear();
    screen_.env().words.transcribe(screen_.song(), locale.toStdString());
    // The undo item has gone from the menu along with the history.
    emit menusChanged();
}

void SongChordsWords::answerAutomaticWords(bool yes) {
    screen_.settings().setWordsAutomatic(yes ? QStringLiteral("on") : QStringLiteral("off"));
    screen_.analytics().capture(AnalyticsEvent::wordsAutomaticAnswered, {{"yes", yes}});
    SongWordsStore& store = screen_.env().words;
    // The store is told after the answer is saved, and only then is the open song moved to the
    // front, ahead of other songs.
    store.automaticChanged();
    store.moveToFront(screen_.song().id);
}

void SongChordsWords::removeWords() { screen_.env().words.removeWords(screen_.song().id); }

QList<QLocale> SongChordsWords::wordLanguages() const {
    QList<QLocale> locales;
    // The tags are what is kept; the locales are made from them on each call.
    for (const QString& tag : languageTags_) locales.append(QLocale(tag));
    return locales;
}

void SongChordsWords::setWordLanguages(const QList<QLocale>& languages) {
    QStringList tags;
    for (const QLocale& locale : languages) tags.append(QString::fromStdString(SongWordsStore::localeTag(locale)));
    setLanguageTags(tags);
}

// Tags are compared as a list, so the same languages in another order count as a change. The words
// menu is built from them, hence the second signal.
void SongChordsWords::setLanguageTags(const QStringList& tags) {
    if (tags == languageTags_) return;
    languageTags_ = tags;
    emit wordLanguagesChanged();
    emit menusChanged();
}

// ---- menus ----

std::vector<SongMenuItem> SongChordsWords::chordsMenuItems() {
    using Item = SongMenuItem;
    // The actions of these items refer to the settings and to this object, so the items must not
    // outlive either.
    std::vector<Item> items;
    SongSettings& settings = screen_.settings();
    const bool simple = settings.simpleChords();
    items.push_back(Item::picker(tr("Chord names"),
                                 {Item::choice(tr("Simple: C, Am, G7"), simple, [&settings] { settings.setSimpleChords(true); }),
                                  Item::choice(tr("Full: Cmaj7, Am9, G/B"), !simple,
                                               [&settings] { settings.setSimpleChords(false); })}));
    const Song& song = screen_.song();
    if (song.tabFileName) {
        const bool lane = settings.chordLaneShown();
        // The action writes the opposite of the value seen when the menu was built, not of the
        // value when it runs.
        items.push_back(Item::toggle(tr("Chords under the tab"), QStringLiteral("rectangle.bottomhalf.inset.filled"), lane,
                                     [&settings, lane] { settings.setChordLaneShown(!lane); }));
    }
    // Depends on the history held by this object, while "Undo all chord fixes" depends on the
    // fixes stored in the song. A song with fixes from earlier can therefore offer only the
    // second.
    if (!chordFixUndo_.empty()) items.push_back(Item::button(tr("Undo chord fix"), kUndoSymbol, [this] { undoChordFix(); }));
    if (song.chordFixes && !song.chordFixes->empty())
        items.push_back(Item::button(tr("Undo all chord fixes"), QStringLiteral("arrow.uturn.backward.circle"),
                                     [this] { undoAllChordFixes(); }, Item::Role::destructive));
    if (!communityEdits_.empty())
        items.push_back(Item::label(chordsWords::editsFromOthersText(communityEdits_.size()), QStringLiteral("person.2")));
    return items;
}

bool SongChordsWords::wordsSectionShown() const {
    const Song& song = screen_.song();
    return chordsWords::wordsSectionShown(!languageTags_.isEmpty(), song.stemsReady,
                                          screen_.env().words.status(song.id));
}

SongMenuItem SongChordsWords::transcribeItem(const QString& title) {
    const QString symbol = QStringLiteral("text.badge.plus");
    // A single language needs no choice, so the item starts it directly; with more, the same title
    // opens a submenu with one item per language.
    if (languageTags_.size() == 1) {
        const QString tag = languageTags_.front();
        SongMenuItem item = SongMenuItem::button(title, symbol, [this, tag] { transcribeWords(tag); });
        item.identifier = tag;
        return item;
    }
    std::vector<SongMenuItem> languages;
    for (const QString& tag : languageTags_) {
        // The tag is captured by value because the loop's reference ends long before the item is
        // used.
        languages.push_back(SongMenuItem::button(languageName(tag), QString(), [this, tag] { transcribeWords(tag); }));
        languages.back().identifier = tag;
    }
    return SongMenuItem::submenu(title, symbol, std::move(languages));
}

std::vector<SongMenuItem> SongChordsWords::wordsMenuItems() {
    using Item = SongMenuItem;
    std::vector<Item> items;
    // Without a language there is nothing to transcribe in, and the other items are left out with
    // it.
    if (languageTags_.isEmpty()) return items;
    // A record with no words in it still counts as a record, so the menu then offers "Transcribe
    // again".
    if (!wordsRecord()) {
        items.push_back(transcribeItem(tr("Transcribe")));
        return items;
    }
    if (!wordFixUndo_.empty()) items.push_back(Item::button(tr("Undo word fix"), kUndoSymbol, [this] { undoWordFix(); }));
    items.push_back(transcribeItem(tr("Transcribe again")));
    items.push_back(Item::button(tr("Remove the words"), QStringLiteral("trash"), [this] { removeWords(); },
                                 Item::Role::destructive));
    return items;
}

// The path is looked up in a freshly built list, not in the one the view was given. A change that
// adds or removes items therefore has to emit menusChanged, or a path could meet a different item.
bool SongChordsWords::runChordsMenuItem(const QVariantList& path) { return runMenuItem(chordsMenuItems(), path); }

bool SongChordsWords::runWordsMenuItem(const QVariantList& path) { return runMenuItem(wordsMenuItems(), path); }

}  // namespace harmolade
