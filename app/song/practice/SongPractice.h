#pragma once
// Practice on the song screen: the practice tracker fed and saved into the song, loops with the speed
// trainer and listen-then-play, tricky bars and their suggestion, the metronome's clicks, the bars of
// a newly loaded tab, the sections sheet, and the question whether the song is learned.
//
// The seams are called by the screen's change handlers; the actions by the views and the screen's
// commands. The derived spans are rebuilt when the bars, the sections, the time map or the tricky
// sections change, never on a tick.

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/notation/TabSection.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/BarRange.h"
#include "app/song/practice/SectionSpan.h"
#include "app/song/practice/SongNavigatorSheet.h"
#include "shared/TrickySection.h"

namespace harmolade {

class SongScreen;

class SongPractice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its practice part.")

    Q_PROPERTY(harmolade::SongNavigatorSheet* navigator READ navigator CONSTANT)
    Q_PROPERTY(QVariant trickySuggestion READ trickySuggestionForViews NOTIFY trickySuggestionChanged)
    Q_PROPERTY(QString trickySuggestionTitle READ trickySuggestionTitle NOTIFY trickySuggestionChanged)
    Q_PROPERTY(bool askingGotIt READ askingGotIt WRITE setAskingGotIt NOTIFY askingGotItChanged)
    Q_PROPERTY(QString gotItMessage READ gotItMessage NOTIFY askingGotItChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionStateChanged)
    Q_PROPERTY(QString selectionLabel READ selectionLabel NOTIFY selectionStateChanged)
    Q_PROPERTY(bool selectionIsInOpenTrickySection READ selectionIsInOpenTrickySection NOTIFY selectionStateChanged)
    Q_PROPERTY(QVariantList trickyTimeSpans READ trickyTimeSpansForViews NOTIFY spansChanged)
    Q_PROPERTY(QVariantList sectionSpans READ sectionSpansForViews NOTIFY spansChanged)
    Q_PROPERTY(QString partPhrase READ partPhrase NOTIFY partPhraseChanged)

public:
    using Loop = std::optional<StemPlayer::LoopRange>;
    using TimeSpan = std::pair<double, double>;  // recording seconds, lower first

    // A run started this early counts as from the top.
    static constexpr double kCleanStart = 1.5;
    // A beat this close to a bar start is the bar's first beat.
    static constexpr double kOnBarStart = 0.01;

    explicit SongPractice(SongScreen& screen);

    // ---- seams ----
    virtual void playingDidChange(bool playing);
    virtual void loopDidChange(const Loop& from, const Loop& to);
    // The player jumped back to the loop's start (after the tracker counted the pass).
    virtual void loopRestarted();
    // What the `ahead`-th loop restart from now will change, the speed before it being `rate`: the
    // trainer's step and listen-then-play's mute, as loopRestarted() then makes them. The player hands
    // it to the engine ahead, so that it comes on the restart's frame.
    StemPlayer::PassChange passChange(int ahead, float rate) const;
    // The tracker offers these bars as a tricky spot.
    virtual void suggestTricky(BarRange bars);
    // The tracker saw the whole song played at full speed without a stop.
    virtual void playedThrough();
    virtual void refreshTrickyBars();
    virtual void updateMetronomeClicks();
    virtual void trainerSwitched(bool on);
    virtual void loadPracticeBarsIfNeeded();
    // Stores the bars played and the loops counted since the last save. A failed save keeps them
    // for the next one; a song gone from the library drops them.
    virtual void savePractice();
    // Another tab replaced the song's tab: what was learned from the old one goes.
    virtual void resetForNewTab();

    // ---- actions ----
    Q_INVOKABLE void markTricky(int firstBar, int lastBar);
    // The selection's "Tricky".
    Q_INVOKABLE void markSelectionTricky();
    // The selection's "Got it": resolves the section holding the selection and deselects; the loop stays.
    Q_INVOKABLE void gotItForSelection();
    void gotIt(const TrickySection& section);
    void resolveTricky(const Uuid& id);
    Q_INVOKABLE void resolveTricky(const QString& id);
    Q_INVOKABLE void acceptTrickySuggestion();
    Q_INVOKABLE void dismissTrickySuggestion();
    Q_INVOKABLE void loopTrickySection(const QString& id);
    Q_INVOKABLE void deleteTrickySection(const QString& id);
    void loopTrickySection(const TrickySection& section);
    void deleteTrickySection(const TrickySection& section);
    // The selection's "xmark": deselects and ends the loop.
    Q_INVOKABLE void stopLoopingBars();
    Q_INVOKABLE void toggleListenThenPlay();
    // The got-it question's "Got it".
    Q_INVOKABLE void markLearned();

    // ---- state ----
    int loopPass() const { return loopPass_; }
    std::optional<bool> guitarMutedBeforeLoop() const { return guitarMutedBeforeLoop_; }
    const std::optional<BarRange>& trickySuggestion() const { return trickySuggestion_; }
    const std::vector<TabSection>& tabSections() const { return tabSections_; }
    // The tab's named sections as the page reported them; the spans and the sheet follow.
    void setTabSections(std::vector<TabSection> sections);
    bool askingGotIt() const { return askingGotIt_; }
    void setAskingGotIt(bool asking);
    SongNavigatorSheet* navigator() const { return navigator_; }

    // ---- derived ----
    // "the guitar", "the bass", … from "player.instrument"; anything else is the guitar.
    QString partPhrase() const;
    bool selectionIsInOpenTrickySection() const;
    // The open section holding the whole selection, first in the song's order.
    std::optional<TrickySection> sectionHoldingSelection() const;
    const std::vector<TimeSpan>& trickyTimeSpans() const { return trickyTimeSpans_; }
    const std::vector<SectionSpan>& sectionSpans() const { return sectionSpans_; }
    // Rebuilds both span lists and the sheet's inputs from the tracker's bars, the sections, the map
    // and the song. Whoever changes the tracker's bars calls it.
    void practiceBarsChanged();

    // The pure pieces, for the tests and the benches.
    static std::vector<StemPlayer::MetronomeBeat> metronomeClicks(const std::vector<double>& beats,
                                                                  const std::vector<PlayedBar>& bars,
                                                                  const TabTimeMap& map);
    static std::vector<TimeSpan> trickyTimeSpans(const std::vector<TrickySection>& open,
                                                 const std::vector<PlayedBar>& bars, const TabTimeMap& map);
    // A section whose range can be shown: no negative bars, the last not before the first.
    static bool isWellFormed(const TrickySection& section);

signals:
    void trickySuggestionChanged();
    void askingGotItChanged();
    void selectionStateChanged();
    void spansChanged();
    void partPhraseChanged();

protected:
    SongScreen& screen_;

private:
    void prepareLoopPractice(const Loop& from, const Loop& to);
    void loopDidRestart();
    void preparePracticeFromTab();
    void setTrickySuggestion(std::optional<BarRange> bars);
    void setPartMuted(bool muted);
    bool partIsMuted() const;
    void refreshSpans();
    void refreshNavigator();
    std::optional<TrickySection> sectionWithId(const QString& id) const;

    QVariant trickySuggestionForViews() const;
    QString trickySuggestionTitle() const;
    QString gotItMessage() const;
    bool hasSelection() const;
    QString selectionLabel() const;
    QVariantList trickyTimeSpansForViews() const;
    QVariantList sectionSpansForViews() const;

    int loopPass_ = 0;
    std::optional<bool> guitarMutedBeforeLoop_;
    std::optional<BarRange> trickySuggestion_;
    std::vector<TabSection> tabSections_;
    bool askingGotIt_ = false;
    std::vector<TimeSpan> trickyTimeSpans_;
    std::vector<SectionSpan> sectionSpans_;
    SongNavigatorSheet* navigator_;
};

}  // namespace harmolade
