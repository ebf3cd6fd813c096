#pragma once
// The guided tour on the built-in tutorial song: the current step (from "tutorial.step", only on the
// library's tutorial song), the baseline a step is measured against, completing a step when the user
// did what it asks, the coach mark's text and "Show me" action, and skipping or finishing the tour.
// Checks run when the values they read change, never per tick. Main thread only.

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/practice/Tutorial.h"

namespace harmolade {

class SongScreen;

class SongTour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its tour.")

    // Whether the coach mark shows: a step runs and the screen is not in full screen.
    Q_PROPERTY(bool showsCoachMark READ showsCoachMark NOTIFY coachChanged)
    // The current step's raw value, -1 for none.
    Q_PROPERTY(int step READ stepForViews NOTIFY coachChanged)
    Q_PROPERTY(QString coachText READ coachTextForViews NOTIFY coachChanged)
    Q_PROPERTY(bool hasShowMe READ hasShowMe NOTIFY coachChanged)
    // The current step's target frame in window coordinates, or null.
    Q_PROPERTY(QVariant target READ targetForViews NOTIFY coachChanged)

public:
    // The player's speed and the number of open tricky sections when the current step began.
    struct Baseline {
        float rate = 1.0F;
        int tricky = 0;
        bool operator==(const Baseline&) const = default;
    };

    // The span ahead of the play position whose bars the select step's "Show me" loops.
    static constexpr double kShowMeSpan = 2.0;

    explicit SongTour(SongScreen& screen);

    // ---- seams the screen calls ----
    // "tutorial.step" changed; also run once when the song opens. Acts only when the current step
    // changed (and at the first call): records the baseline and announces the new coach mark.
    virtual void tutorialStepChanged();
    // Completes the current step when its goal is met.
    virtual void checkTourProgress();
    // The sheet of sections and tracks opened or closed: closing it completes the tracks step.
    virtual void navigatorShownChanged(bool shown);

    // ---- the tour ----
    // The running step on the library's tutorial song; none on any other song or for a value of
    // "tutorial.step" that names no step.
    std::optional<Tutorial::Step> currentTourStep() const;
    const Baseline& coachBaseline() const { return baseline_; }
    // Sends "tutorial_step_done" and moves on to the next step, when `step` is the current one.
    void completeTutorialStep(Tutorial::Step step);
    // The bubble's text for a step, in desktop wording.
    QString coachText(Tutorial::Step step) const;
    // What "Show me" does on a step; none on play, muteGuitar and tricky.
    std::function<void()> coachAction(Tutorial::Step step) const;
    // The "Show me" actions: loop the bars of the next two seconds and play them; open the speed list;
    // open the sheet of sections and tracks.
    void coachLoopNextBars() const;
    void coachShowSpeeds() const;
    void coachShowSections() const;
    void skipTutorial(Tutorial::Step at);
    Q_INVOKABLE void finishTutorial();

    // ---- for the coach overlay ----
    bool showsCoachMark() const;
    Q_INVOKABLE void showMe();
    Q_INVOKABLE void skip();

signals:
    // The step, its text, its "Show me" or its target changed.
    void coachChanged();

protected:
    SongScreen& screen_;

private:
    int stepForViews() const;
    QString coachTextForViews() const;
    bool hasShowMe() const;
    QVariant targetForViews() const;
    int openTrickyCount() const;
    void setStepSetting(int raw);

    // The step seen at the last call of tutorialStepChanged(); unset before the first.
    std::optional<std::optional<Tutorial::Step>> seenStep_;
    Baseline baseline_;
};

}  // namespace harmolade
