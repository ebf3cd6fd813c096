#pragma once
// How the song screen arranges itself, as values the views bind and tests read without a screen:
// the side panel (beside the notation on a wide screen, floating over it on a narrow one), the
// controls area under the notation, the video column, the chord lane, the layers of the content
// stack and the one panel over the top of the tab, the content modes with their menu, the text size
// controls, full screen with its control row, and the sheet of sections and tracks.
//
// The layout's own state is the panel and full-screen flags and the measured width; every other
// value is derived from the screen and its parts and recomputed only when one of its inputs changes,
// never on a tick of the player. Main thread only.

#include <cmath>
#include <limits>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/practice/BarRange.h"
#include "core/chords/ChordChart.h"
#include "shared/SongContentMode.h"
#include "shared/TrickySection.h"

namespace harmolade {

class FixPanelModel;
class PracticeSheet;
class SongScreen;

class SongLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its layout.")
    Q_MOC_INCLUDE("app/notation/FixPanelModel.h")
    Q_MOC_INCLUDE("app/practice/PracticeSheet.h")
    Q_MOC_INCLUDE("app/words/ChordChartMetaType.h")

    // ---- the layout's own state ----
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool showingPractice READ showingPractice WRITE setShowingPractice NOTIFY showingPracticeChanged)
    Q_PROPERTY(bool showingNavigator READ showingNavigator WRITE setShowingNavigator NOTIFY showingNavigatorChanged)
    Q_PROPERTY(double screenWidth READ screenWidth WRITE setScreenWidth NOTIFY screenWidthChanged)
    Q_PROPERTY(bool sidePanelShown READ sidePanelShown WRITE setSidePanelShown NOTIFY sidePanelShownChanged)

    // ---- placement ----
    // "none", "beside" or "floating".
    Q_PROPERTY(QString sidePanel READ sidePanelText NOTIFY decisionsChanged)
    // "practice" or "navigator" while a side panel is present, else "".
    Q_PROPERTY(QString sidePanelContent READ sidePanelContentText NOTIFY decisionsChanged)
    // "none" (full screen), "syncEditor", "fixPanel", "videoControls", "playerPanel" or "preparationStatus".
    Q_PROPERTY(QString controlsArea READ controlsAreaText NOTIFY decisionsChanged)
    Q_PROPERTY(bool videoColumnShown READ videoColumnShown NOTIFY decisionsChanged)
    Q_PROPERTY(double videoColumnWidth READ videoColumnWidth NOTIFY decisionsChanged)
    Q_PROPERTY(bool chordLaneShown READ chordLaneShown NOTIFY decisionsChanged)

    // ---- the content stack ----
    Q_PROPERTY(bool showsTabSources READ showsTabSources NOTIFY decisionsChanged)
    // Why the tab sources show although the song has a tab (the page couldn't read it); "" otherwise.
    Q_PROPERTY(QString tabProblem READ tabProblem NOTIFY decisionsChanged)
    Q_PROPERTY(bool chordsLayerShown READ chordsLayerShown NOTIFY decisionsChanged)
    Q_PROPERTY(bool wordsLayerShown READ wordsLayerShown NOTIFY decisionsChanged)
    Q_PROPERTY(bool tabLayerAccessible READ tabLayerAccessible NOTIFY decisionsChanged)
    Q_PROPERTY(bool hasChordChart READ hasChordChart NOTIFY decisionsChanged)
    Q_PROPERTY(harmolade::ChordChart chordChart READ chordChartForViews NOTIFY chordChartChanged)
    Q_PROPERTY(bool chordStatusFailed READ chordStatusFailed NOTIFY decisionsChanged)
    Q_PROPERTY(QString chordStatusAdvice READ chordStatusAdvice NOTIFY decisionsChanged)
    // "none", "tapSync", "adjustment", "trickySuggestion" or "selection".
    Q_PROPERTY(QString overlayPanel READ overlayPanelText NOTIFY decisionsChanged)
    // "bar 5" or "bars 5–8" of the suggested bars; "" without a suggestion.
    Q_PROPERTY(QString suggestionTitle READ suggestionTitle NOTIFY decisionsChanged)
    // The id of the open tricky section holding the whole selection; "" for none.
    Q_PROPERTY(QString selectionSectionId READ selectionSectionId NOTIFY decisionsChanged)

    // ---- content modes ----
    Q_PROPERTY(QStringList contentModes READ contentModesText NOTIFY decisionsChanged)
    // {mode, title, symbol} per offered mode, for the picker.
    Q_PROPERTY(QVariantList contentModeEntries READ contentModeEntries NOTIFY decisionsChanged)
    Q_PROPERTY(QString contentModeTitle READ contentModeTitle NOTIFY decisionsChanged)
    Q_PROPERTY(QString contentModeAccessibleName READ contentModeAccessibleName NOTIFY decisionsChanged)

    // ---- text size ----
    Q_PROPERTY(double textSize READ textSize WRITE setTextSize NOTIFY decisionsChanged)
    Q_PROPERTY(bool textSizeIsChords READ textSizeIsChords NOTIFY decisionsChanged)
    Q_PROPERTY(bool canShrinkText READ canShrinkText NOTIFY decisionsChanged)
    Q_PROPERTY(bool canGrowText READ canGrowText NOTIFY decisionsChanged)
    Q_PROPERTY(QString textSizeText READ textSizeText NOTIFY decisionsChanged)
    Q_PROPERTY(QString textSizeAccessibleName READ textSizeAccessibleName NOTIFY decisionsChanged)

    // ---- full screen ----
    Q_PROPERTY(bool fullScreenPlayShown READ fullScreenPlayShown NOTIFY decisionsChanged)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY decisionsChanged)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY decisionsChanged)
    Q_PROPERTY(bool fullScreenModeMenuShown READ fullScreenModeMenuShown NOTIFY decisionsChanged)

    // ---- the pieces the layout hands to other areas' views ----
    Q_PROPERTY(harmolade::FixPanelModel* fixPanel READ fixPanel CONSTANT)
    Q_PROPERTY(harmolade::PracticeSheet* practiceSheet READ practiceSheet CONSTANT)

    // Fixed texts, symbols and sizes, by name (see texts()).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    enum class SidePanel { none, beside, floating };
    enum class SidePanelContent { none, practice, navigator };
    enum class ControlsArea { none, syncEditor, fixPanel, videoControls, playerPanel, preparationStatus };
    enum class OverlayPanel { none, tapSync, adjustment, trickySuggestion, selection };

    // Content narrower than this puts the side panel over the notation.
    static constexpr double kNarrowBelow = 1000;
    static constexpr double kSidePanelWidth = 320;
    static constexpr double kFloatingBottomInset = 104;
    static constexpr double kVideoColumnWidth = 480;
    static constexpr double kSyncEditorHeight = 360;
    // The size buttons' limits: at or past them the button is disabled.
    static constexpr double kSmallestText = 0.8;
    static constexpr double kLargestText = 2.0;

    explicit SongLayout(SongScreen& screen);
    ~SongLayout() override;

    // ---- seams the screen calls ----
    // Follows the screen's parts, once all of them exist.
    virtual void connectInputs();
    // The user (or the opening) chose another view: reported, and remembered as the song's last view.
    virtual void contentModeChanged(SongContentMode mode);

    // ---- state ----
    bool fullScreen() const { return fullScreen_; }
    void setFullScreen(bool on);
    bool showingPractice() const { return showingPractice_; }
    void setShowingPractice(bool showing);
    bool showingNavigator() const { return showingNavigator_; }
    void setShowingNavigator(bool showing);
    // +∞ until the content is first measured, which counts as wide.
    double screenWidth() const { return screenWidth_; }
    void setScreenWidth(double width);
    // Reads true while either panel is open; writing false closes both, writing true does nothing.
    bool sidePanelShown() const { return showingPractice_ || showingNavigator_; }
    void setSidePanelShown(bool shown);

    // ---- decisions ----
    SidePanel sidePanel() const { return decisions_.sidePanel; }
    SidePanelContent sidePanelContent() const { return decisions_.sidePanelContent; }
    ControlsArea controlsArea() const { return decisions_.controlsArea; }
    bool videoColumnShown() const { return decisions_.videoColumnShown; }
    double videoColumnWidth() const { return decisions_.videoColumnWidth; }
    bool chordLaneShown() const { return decisions_.chordLaneShown; }
    bool showsTabSources() const { return decisions_.showsTabSources; }
    const QString& tabProblem() const { return decisions_.tabProblem; }
    bool chordsLayerShown() const { return decisions_.chordsLayerShown; }
    bool wordsLayerShown() const { return decisions_.wordsLayerShown; }
    bool tabLayerAccessible() const { return decisions_.tabLayerAccessible; }
    bool hasChordChart() const { return decisions_.hasChordChart; }
    bool chordStatusFailed() const { return decisions_.chordStatusFailed; }
    // The analyzer's advice when the chords failed for a missing network file, else empty.
    QString chordStatusAdvice() const { return decisions_.chordStatusAdvice; }
    OverlayPanel overlayPanel() const { return decisions_.overlayPanel; }
    QString suggestionTitle() const { return decisions_.suggestionTitle; }
    const std::optional<TrickySection>& selectionSection() const { return decisions_.selectionSection; }
    QString selectionSectionId() const;

    // The modes the song offers: tab, chords, and words only for a song with a recording while a
    // transcription language is known.
    const std::vector<SongContentMode>& contentModes() const { return decisions_.contentModes; }
    Q_INVOKABLE void showContent(const QString& mode);
    void showContent(SongContentMode mode);
    static QString modeTitle(SongContentMode mode);
    static QString modeSymbol(SongContentMode mode);
    QString contentModeTitle() const { return decisions_.contentModeTitle; }
    QString contentModeAccessibleName() const { return QStringLiteral("Showing ") + decisions_.contentModeTitle; }

    // The size setting in effect: the chords' in chords or words mode of a song with chords, else the tab's.
    double textSize() const { return decisions_.textSize; }
    void setTextSize(double size);
    bool textSizeIsChords() const { return decisions_.textSizeIsChords; }
    bool canShrinkText() const { return decisions_.canShrinkText; }
    bool canGrowText() const { return decisions_.canGrowText; }
    QString textSizeText() const { return decisions_.textSizeText; }
    QString textSizeAccessibleName() const;
    Q_INVOKABLE void smallerText();
    Q_INVOKABLE void resetTextSize();
    Q_INVOKABLE void largerText();

    Q_INVOKABLE void toggleFullScreen();
    // Keys F11 and "f": nothing for a video-only song, or when there is neither a tab track nor a chart.
    Q_INVOKABLE void toggleFullScreenIfPossible();
    Q_INVOKABLE void exitFullScreen();
    bool fullScreenPlayShown() const { return decisions_.fullScreenPlayShown; }
    QString playPauseSymbol() const { return decisions_.playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }
    QString playPauseLabel() const { return decisions_.playing ? QStringLiteral("Pause") : QStringLiteral("Play"); }
    // The full-screen row's play button: pauses, or plays with the count-in.
    Q_INVOKABLE void fullScreenPlayPause();
    bool fullScreenModeMenuShown() const { return decisions_.fullScreenModeMenuShown; }

    // Asks the analyzer to analyse the song again (the chord status's "Try again").
    Q_INVOKABLE void retryAnalysis();

    FixPanelModel* fixPanel() const { return fixPanel_; }
    PracticeSheet* practiceSheet() const { return practiceSheet_; }

    static QVariantMap texts();
    // "bar 5" for bars 4…4 (0-based), "bars 5–8" for 4…7.
    static QString barsTitle(BarRange bars);

signals:
    void fullScreenChanged();
    void showingPracticeChanged();
    void showingNavigatorChanged();
    void screenWidthChanged();
    void sidePanelShownChanged();
    // Any derived value changed.
    void decisionsChanged();
    void chordChartChanged();

protected:
    SongScreen& screen_;

private:
    struct Decisions {
        SidePanel sidePanel = SidePanel::none;
        SidePanelContent sidePanelContent = SidePanelContent::none;
        ControlsArea controlsArea = ControlsArea::preparationStatus;
        bool videoColumnShown = false;
        double videoColumnWidth = 0;
        bool chordLaneShown = false;
        bool showsTabSources = false;
        QString tabProblem;
        bool chordsLayerShown = false;
        bool wordsLayerShown = false;
        bool tabLayerAccessible = true;
        bool hasChordChart = false;
        bool chordStatusFailed = false;
        QString chordStatusAdvice;
        OverlayPanel overlayPanel = OverlayPanel::none;
        QString suggestionTitle;
        std::optional<TrickySection> selectionSection;
        std::vector<SongContentMode> contentModes;
        QString contentModeTitle;
        double textSize = 1.0;
        bool textSizeIsChords = false;
        bool canShrinkText = true;
        bool canGrowText = true;
        QString textSizeText;
        bool fullScreenPlayShown = false;
        bool playing = false;
        bool fullScreenModeMenuShown = false;
        bool operator==(const Decisions&) const = default;
    };

    Decisions decide() const;
    void refresh();
    void navigatorShown();

    QString sidePanelText() const;
    QString sidePanelContentText() const;
    QString controlsAreaText() const;
    QString overlayPanelText() const;
    QStringList contentModesText() const;
    QVariantList contentModeEntries() const;
    ChordChart chordChartForViews() const;

    bool fullScreen_ = false;
    bool showingPractice_ = false;
    bool showingNavigator_ = false;
    double screenWidth_ = std::numeric_limits<double>::infinity();
    Decisions decisions_;
    FixPanelModel* fixPanel_;
    PracticeSheet* practiceSheet_;
};

}  // namespace harmolade
