#pragma once
// Chords and words on the song screen: fixing a chord (the picker's sheet, listening to a chord, the
// save with undo), the words view's words and prompt, fixing a word with undo, transcribing the words,
// the "Chords" and "Words" sections of the "More" menu, the edits other players shared for the song
// (fetched when the song is shown and whenever the fetch's key changes) and the upload of the user's
// own fixes, with the question whether to share them.
//
// What the views read is cached on its inputs (the chart, the words record, the fixes, the fetched
// edits, the swear-word setting), so a tick of the playback clock rebuilds nothing. Main thread.

#include <optional>
#include <vector>

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/song/SongMenuItem.h"
#include "app/song/chordswords/SharedEditsSync.h"
#include "app/words/ChordChartMetaType.h"
#include "app/words/ChordLabelMetaType.h"
#include "app/words/ChordSheetMetaType.h"
#include "app/words/WordsPrompt.h"
#include "core/chords/ChordFix.h"
#include "core/edits/CommunityEdits.h"
#include "core/edits/SharedEdit.h"
#include "core/words/ChordSheet.h"
#include "core/words/WordFix.h"

namespace harmolade {

class SongEditSharing;
class SongScreen;

class SongChordsWords : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its chords and words part.")
    Q_PROPERTY(QList<QLocale> wordLanguages READ wordLanguages WRITE setWordLanguages NOTIFY wordLanguagesChanged)

    // The chord fix sheet.
    Q_PROPERTY(bool fixingChord READ isFixingChord NOTIFY fixingChordChanged)
    Q_PROPERTY(double fixingChordStart READ fixingChordStart NOTIFY fixingChordChanged)
    Q_PROPERTY(harmolade::ChordLabel fixingChordDetected READ fixingChordDetected NOTIFY fixingChordChanged)
    Q_PROPERTY(harmolade::Key fixingChordKey READ fixingChordKey NOTIFY fixingChordChanged)

    // The words view.
    Q_PROPERTY(bool hasChart READ hasChart NOTIFY wordsViewChanged)
    Q_PROPERTY(bool hasSheet READ hasSheet NOTIFY wordsViewChanged)
    Q_PROPERTY(harmolade::ChordSheet sheet READ sheetForViews NOTIFY wordsViewChanged)
    Q_PROPERTY(harmolade::ChordChart chart READ chartForViews NOTIFY wordsViewChanged)
    Q_PROPERTY(harmolade::wordsPrompt::WordsPrompt prompt READ wordsPrompt NOTIFY wordsViewChanged)
    Q_PROPERTY(QStringList languageTags READ languageTags NOTIFY wordLanguagesChanged)
    Q_PROPERTY(bool analysisFailed READ analysisFailed NOTIFY wordsViewChanged)
    Q_PROPERTY(QString analysisAdvice READ analysisAdvice NOTIFY wordsViewChanged)

    // The word fix dialog.
    Q_PROPERTY(bool fixingWord READ isFixingWord NOTIFY fixingWordChanged)
    Q_PROPERTY(QString wordDraft READ wordDraft WRITE setWordDraft NOTIFY wordDraftChanged)
    Q_PROPERTY(QString wordFixMessage READ wordFixMessage NOTIFY fixingWordChanged)
    Q_PROPERTY(QString wordFixTitle READ wordFixTitle CONSTANT)
    Q_PROPERTY(QString wordFieldTitle READ wordFieldTitle CONSTANT)
    Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
    Q_PROPERTY(QString removeWordTitle READ removeWordTitle CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)

    // The share question.
    Q_PROPERTY(bool askingToShare READ askingToShare WRITE setAskingToShare NOTIFY askingToShareChanged)
    Q_PROPERTY(QString shareTitle READ shareTitle CONSTANT)
    Q_PROPERTY(QString shareMessage READ shareMessage CONSTANT)
    Q_PROPERTY(QString acceptEditsTitle READ acceptEditsTitle CONSTANT)
    Q_PROPERTY(QString notNowTitle READ notNowTitle CONSTANT)

    // The "Chords" and "Words" sections of the "More" menu (SongMenuItem.h).
    Q_PROPERTY(QVariantList chordsMenu READ chordsMenuForViews NOTIFY menusChanged)
    Q_PROPERTY(QVariantList wordsMenu READ wordsMenuForViews NOTIFY menusChanged)
    Q_PROPERTY(bool wordsSectionShown READ wordsSectionShown NOTIFY menusChanged)

public:
    // The chord being fixed: its span of the recording, the chord the chart holds there and the key.
    struct ChordFixTarget {
        double start = 0;
        double end = 0;
        ChordLabel detected;
        Key key;
        bool operator==(const ChordFixTarget&) const = default;
    };
    // The word being fixed: its start and the text the view showed.
    struct WordFixTarget {
        double start = 0;
        QString heard;
        bool operator==(const WordFixTarget&) const = default;
    };

    explicit SongChordsWords(SongScreen& screen);
    ~SongChordsWords() override;

    // ---- seams the screen calls ----
    // The song was shown: the languages are asked for and the shared edits fetched.
    virtual void appear();
    // The song went away: a fetch under way is dropped.
    virtual void disappear();
    // The chord fixes other players shared for this song; the chord chart applies them first.
    virtual const std::vector<ChordFix>& communityChordFixes() const;
    // An input of the shared-edits fetch's key changed (the sharing answer, the analysis, the duration).
    virtual void sharedEditsKeyChanged();
    // An input of the fingerprint of the user's own fixes changed (chord fixes, word fixes, the words).
    virtual void sharedFixesChanged();

    // ---- chords ----
    // Opens the chord fix for the chord that begins at the screen chart's beat.
    Q_INVOKABLE virtual void fixChord(int beat);
    const std::optional<ChordFixTarget>& fixingChord() const { return fixingChord_; }
    // Presents the sheet for a target; another start presents it anew, none closes it.
    void setFixingChord(std::optional<ChordFixTarget> target);
    Q_INVOKABLE void dismissChordFix() { setFixingChord(std::nullopt); }
    // Plays the chord's notes 0.03 s apart; a chord without a root plays nothing.
    Q_INVOKABLE void listenToChord(const harmolade::ChordLabel& chord);
    // Stores the chosen chord over the target's span (with undo), reports it and may ask to share.
    void saveChordFix(const ChordLabel& chord, const ChordFixTarget& target);
    // The same for the sheet's target; closes the sheet.
    Q_INVOKABLE void saveChordFix(const harmolade::ChordLabel& chord);
    Q_INVOKABLE void undoChordFix();
    Q_INVOKABLE void undoAllChordFixes();
    // Each entry a whole earlier value of the song's chord fixes (absent kept apart from empty).
    const std::vector<std::optional<std::vector<ChordFix>>>& chordFixUndo() const { return chordFixUndo_; }

    // ---- other players' edits ----
    const std::vector<SharedEdit>& communityEdits() const { return communityEdits_; }
    // None without fetched edits; else the fetched edits over the song's words record, 0.15 s apart at most.
    const CommunityEdits& mergedCommunityEdits() const;
    std::string sharedEditsKey() const;
    std::string sharedFixesKey() const;
    // Starts the fetch of a run of the shared-edits sync; its answer counts only while the run is current.
    void fetchCommunityEdits(SharedEditsSync::Run run);
    void uploadSharedFixes();
    Q_INVOKABLE void answerShareQuestion(bool yes);
    bool askingToShare() const { return askingToShare_; }
    // Only closing the question may be written from a view; asking is the fixes' business.
    void setAskingToShare(bool asking);

    // ---- words ----
    // The words shown for the song, or none without a words record with words (cached).
    const std::optional<std::vector<SongWords::Word>>& shownWords() const;
    // The chord sheet of the words view for a chart, or none: built afresh.
    std::optional<ChordSheet> wordsSheet(const ChordChart& chart) const;
    // The same for the screen's chart, cached.
    const std::optional<ChordSheet>& shownSheet() const;
    WordsPrompt wordsPrompt() const;
    // Starts fixing the word at an index of the shown sheet's words.
    Q_INVOKABLE void fixWord(int index);
    const std::optional<WordFixTarget>& fixingWord() const { return fixingWord_; }
    Q_INVOKABLE void dismissWordFix();
    // Stores one correction (trimmed; empty removes the word), with undo; may ask to share.
    void saveWordFix(const QString& heard, const QString& text, double start);
    // The dialog's "Save" and "Remove the word".
    Q_INVOKABLE void saveWordDraft();
    Q_INVOKABLE void removeFixingWord();
    Q_INVOKABLE void undoWordFix();
    const std::vector<std::optional<std::vector<WordFix>>>& wordFixUndo() const { return wordFixUndo_; }
    QString wordDraft() const { return wordDraft_; }
    void setWordDraft(const QString& draft);
    // Switches to the words, forgets the word-fix undo and queues the song in that language (BCP 47).
    Q_INVOKABLE void transcribeWords(const QString& locale);
    Q_INVOKABLE void answerAutomaticWords(bool yes);
    Q_INVOKABLE void removeWords();

    // The languages offered, in the store's order; kept as BCP 47 tags so that one without a name
    // stays listed under its tag.
    QList<QLocale> wordLanguages() const;
    void setWordLanguages(const QList<QLocale>& languages);
    QStringList languageTags() const { return languageTags_; }
    void setLanguageTags(const QStringList& tags);

    // ---- menus ----
    std::vector<SongMenuItem> chordsMenuItems();
    bool wordsSectionShown() const;
    // The "Words" section's content (shown only when wordsSectionShown()).
    std::vector<SongMenuItem> wordsMenuItems();
    Q_INVOKABLE bool runChordsMenuItem(const QVariantList& path);
    Q_INVOKABLE bool runWordsMenuItem(const QVariantList& path);

signals:
    void communityChordFixesChanged();
    void communityEditsChanged();
    void wordLanguagesChanged();
    void fixingChordChanged();
    void wordsViewChanged();
    void fixingWordChanged();
    void wordDraftChanged();
    void askingToShareChanged();
    void menusChanged();

protected:
    SongScreen& screen_;

private:
    void setCommunityEdits(std::vector<SharedEdit> edits);
    // The words record of the song in the words store, or none.
    const SongWords* wordsRecord() const;
    // The shown words and sheet changed their inputs.
    void wordsInputsChanged();
    // Sets askingToShare when the question is unanswered, a user is signed in and a token is stored.
    void askToShareIfNeeded();
    SongEditSharing* sharing() const;
    SongMenuItem transcribeItem(const QString& title);

    bool isFixingChord() const { return fixingChord_.has_value(); }
    double fixingChordStart() const { return fixingChord_ ? fixingChord_->start : 0; }
    ChordLabel fixingChordDetected() const { return fixingChord_ ? fixingChord_->detected : ChordLabel(); }
    Key fixingChordKey() const { return fixingChord_ ? fixingChord_->key : Key(); }
    bool hasChart() const;
    bool hasSheet() const { return shownSheet().has_value(); }
    ChordSheet sheetForViews() const { return shownSheet().value_or(ChordSheet()); }
    ChordChart chartForViews() const;
    bool analysisFailed() const;
    QString analysisAdvice() const;
    bool isFixingWord() const { return fixingWord_.has_value(); }
    QString wordFixMessage() const;
    QString wordFixTitle() const { return tr("Fix this word"); }
    QString wordFieldTitle() const { return tr("Word"); }
    QString saveTitle() const { return tr("Save"); }
    QString removeWordTitle() const { return tr("Remove the word"); }
    QString cancelTitle() const { return tr("Cancel"); }
    QString shareTitle() const { return tr("Accept edits from other Harmolade users?"); }
    QString shareMessage() const { return tr("Shares your fixes, never the words."); }
    QString acceptEditsTitle() const { return tr("Accept edits"); }
    QString notNowTitle() const { return tr("Not now"); }
    QVariantList chordsMenuForViews() { return menuItemsForViews(chordsMenuItems()); }
    QVariantList wordsMenuForViews() { return menuItemsForViews(wordsMenuItems()); }

    QStringList languageTags_;
    std::optional<ChordFixTarget> fixingChord_;
    std::vector<std::optional<std::vector<ChordFix>>> chordFixUndo_;
    std::vector<SharedEdit> communityEdits_;
    bool askingToShare_ = false;
    std::optional<WordFixTarget> fixingWord_;
    QString wordDraft_;
    std::vector<std::optional<std::vector<WordFix>>> wordFixUndo_;
    SharedEditsSync sync_;

    // Caches, cleared when their inputs change.
    mutable std::optional<CommunityEdits> merged_;
    mutable std::optional<std::optional<std::vector<SongWords::Word>>> shownWords_;
    mutable std::optional<std::optional<ChordSheet>> shownSheet_;
};

}  // namespace harmolade
