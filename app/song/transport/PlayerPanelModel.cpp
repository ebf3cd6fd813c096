/*
 * Gathers the state of the screen, player, practice and settings into values the panel's views can
 * bind to. Almost nothing is stored: each getter reads its sources afresh, and follow() links the
 * sources' signals to the notify signal of the properties that use them. A getter that starts
 * reading a new source therefore needs a matching connection, or its views go stale. User actions
 * go straight to the player, and the panel changes when the player's own signals come back.
 */
#include "app/song/transport/PlayerPanelModel.h"

#include <algorithm>
#include <cmath>

#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/transport/MutePartLabels.h"
#include "app/song/transport/PlayerPreparation.h"
#include "app/song/transport/SongTransport.h"
#include "app/song/transport/TimeReadout.h"

namespace harmolade {

namespace {

// Widths at which the mix grid gains a column, in the same unit as the transport's measured mix
// width.
constexpr double kTwoColumnsFrom = 900;
constexpr double kThreeColumnsFrom = 1400;
// Above the 1.0 that a stem without a stored volume shows, so a slider can raise a stem past its
// default.
constexpr float kHighestVolume = 1.5f;

}  // namespace

// Keeps a reference to the screen and reads it in nearly every getter, so the screen must outlive
// the model. Its transport, player and tab must exist before this runs.
PlayerPanelModel::PlayerPanelModel(SongScreen& screen, QObject* parent) : QObject(parent), screen_(screen) {
    follow();
}

void PlayerPanelModel::follow() {
    SongTransport* transport = screen_.transport();
    StemPlayer* player = screen_.player();
    SongSettings* settings = &screen_.settings();
    // Practice may be missing. Its signals are connected only when it exists at this point, while
    // the getters test for it on each call.
    SongPractice* practice = screen_.songPractice();

    // One signal serves all the show conditions, so any of these sources makes the views read
    // every one of them again.
    const auto visibility = [this] { emit visibilityChanged(); };
    connect(&screen_, &SongScreen::playerControlsCollapsedChanged, this, visibility);
    connect(&screen_, &SongScreen::stemsChanged, this, visibility);
    connect(&screen_, &SongScreen::songChanged, this, visibility);
    connect(transport, &SongTransport::showingMixChanged, this, visibility);

    connect(transport, &SongTransport::mixWidthMeasured, this, &PlayerPanelModel::gridColumnsChanged);

    const auto look = [this] { emit lookChanged(); };
    // Chained because look() depends on collapsed() and mixShown(): whatever changes visibility
    // also refreshes the button names, and only the play state needs a connection of its own.
    connect(this, &PlayerPanelModel::visibilityChanged, this, look);
    connect(player, &StemPlayer::isPlayingChanged, this, look);

    const auto mix = [this] { emit mixChanged(); };
    connect(player, &StemPlayer::volumesChanged, this, mix);
    connect(player, &StemPlayer::mutedChanged, this, mix);
    connect(player, &StemPlayer::soloedChanged, this, mix);
    connect(&screen_, &SongScreen::stemsChanged, this, mix);

    const auto mutePart = [this] { emit mutePartChanged(); };
    // A mute changes both the mix rows and the mute-your-part button, so this signal is connected
    // for each. Dropping one would leave the two showing different states.
    connect(player, &StemPlayer::mutedChanged, this, mutePart);
    connect(&screen_, &SongScreen::stemsChanged, this, mutePart);
    connect(settings, &SongSettings::listenThenPlayChanged, this, mutePart);
    connect(settings, &SongSettings::instrumentRawChanged, this, mutePart);
    if (practice) connect(practice, &SongPractice::partPhraseChanged, this, mutePart);

    connect(screen_.tab(), &TabController::timeMapChanged, this, &PlayerPanelModel::syncPointsChanged);
    if (practice) connect(practice, &SongPractice::spansChanged, this, &PlayerPanelModel::marksChanged);

    const auto readoutInputs = [this] {
        // Raised before the signal, so a view that binds to the number sees a new value and calls
        // readout() again. The number itself has no meaning beyond having changed.
        ++readoutInputs_;
        emit readoutInputsChanged();
    };
    connect(transport, &SongTransport::scrubbingChanged, this, readoutInputs);
    // The time map feeds the sync points as well as the readout, so it is connected to both.
    connect(screen_.tab(), &TabController::timeMapChanged, this, readoutInputs);
    if (practice) connect(practice, &SongPractice::spansChanged, this, readoutInputs);
}

// ---- items ----

bool PlayerPanelModel::collapsed() const { return screen_.playerControlsCollapsed(); }

// Shown without regard to the mix being open; hiding the controls is what puts it away.
bool PlayerPanelModel::showsProgressNote() const { return !screen_.song().stemsReady && !collapsed(); }

// Does not ask whether only the original plays, so the picker can stay up while the grid is hidden
// and the user can switch back to the stems.
bool PlayerPanelModel::showsPicker() const {
    return screen_.transport()->showingMix() && !collapsed() && screen_.song().stemsReady;
}

bool PlayerPanelModel::showsGrid() const {
    return screen_.transport()->showingMix() && !collapsed() && !screen_.playsOriginalOnly();
}

bool PlayerPanelModel::showsMutePart() const { return !screen_.playsOriginalOnly(); }

bool PlayerPanelModel::mixShown() const { return screen_.transport()->showingMix() && !collapsed(); }

// Tests the widest limit first, and both limits are inclusive: 1400 gives 3, 1399 and 900 give 2,
// and 899 gives 1.
int PlayerPanelModel::gridColumns(double mixWidth) {
    if (mixWidth >= kThreeColumnsFrom) return 3;
    if (mixWidth >= kTwoColumnsFrom) return 2;
    return 1;
}

int PlayerPanelModel::gridColumns() const { return gridColumns(screen_.transport()->mixWidth()); }

// ---- looks ----

QVariantMap PlayerPanelModel::look() const {
    const bool isCollapsed = collapsed();
    const bool shown = mixShown();
    const bool playing = screen_.player()->isPlaying();
    return {
        {QStringLiteral("collapseSymbol"), isCollapsed ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")},
        {QStringLiteral("collapseName"), isCollapsed ? QStringLiteral("Show controls") : QStringLiteral("Hide controls")},
        {QStringLiteral("mixName"), shown ? QStringLiteral("Hide mix") : QStringLiteral("Mix")},
        {QStringLiteral("playSymbol"), playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill")},
        {QStringLiteral("playName"), playing ? QStringLiteral("Pause") : QStringLiteral("Play")},
    };
}

QVariantMap PlayerPanelModel::texts() {
    return {
        {QStringLiteral("mixSymbol"), QStringLiteral("slider.vertical.3")},
        {QStringLiteral("mixHelp"), QStringLiteral("Mix  X")},
        {QStringLiteral("playHelp"), QStringLiteral("Play or pause  Space")},
        {QStringLiteral("pickerTitle"), QStringLiteral("Play")},
        {QStringLiteral("stems"), QStringLiteral("Stems")},
        {QStringLiteral("original"), QStringLiteral("Original")},
        {QStringLiteral("pickerHint"), QStringLiteral("Original plays the recording as it is, without the mix controls.")},
        {QStringLiteral("solo"), QStringLiteral("Solo")},
        {QStringLiteral("positionName"), QStringLiteral("Position")},
        {QStringLiteral("badgeSymbol"), QStringLiteral("ear.fill")},
    };
}

// Rebuilds the whole list in the screen's stem order. The name is the key the player uses and the
// one setVolume() expects back; the label is only for display and for the accessibility texts.
QVariantList PlayerPanelModel::mixRows() const {
    const StemPlayer& player = *screen_.player();
    QVariantList rows;
    for (const std::string& name : screen_.mixStemNames()) {
        const QString stem = QString::fromStdString(name);
        const QString label = screen_.stemLabel(stem);
        const bool muted = player.muted().count(name) > 0;
        // The player's solo is compared as a single name, so two differently named rows are never
        // marked soloed together.
        const bool soloed = player.soloed() == name;
        const auto volume = player.volumes().find(name);
        rows.append(QVariantMap{
            {QStringLiteral("name"), stem},
            {QStringLiteral("label"), label},
            {QStringLiteral("muted"), muted},
            {QStringLiteral("soloed"), soloed},
            {QStringLiteral("volume"), volume == player.volumes().end() ? 1.0 : double(volume->second)},
            {QStringLiteral("muteSymbol"), mutePartLabels::speakerSymbol(muted)},
            {QStringLiteral("muteName"), (muted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + label},
            {QStringLiteral("soloName"), (soloed ? QStringLiteral("Stop soloing ") : QStringLiteral("Solo ")) + label},
            {QStringLiteral("volumeName"), label + QStringLiteral(" volume")},
        });
    }
    return rows;
}

QVariantMap PlayerPanelModel::mutePart() const {
    const bool muted = screen_.player()->muted().count(screen_.partStemName()) > 0;
    const bool listenThenPlay = screen_.settings().listenThenPlay();
    // Without practice the phrase is empty, and the rest of the button is still filled in.
    const QString phrase = screen_.songPractice() ? screen_.songPractice()->partPhrase() : QString();
    const auto icon = mutePartLabels::instrumentIcon(screen_.settings().instrumentRaw());
    const auto item = mutePartLabels::listenThenPlayItem(listenThenPlay);
    return {
        {QStringLiteral("muted"), muted},
        {QStringLiteral("speakerSymbol"), mutePartLabels::speakerSymbol(muted)},
        {QStringLiteral("instrumentSymbol"), icon.name},
        {QStringLiteral("instrumentIsImage"), icon.applicationImage},
        {QStringLiteral("accessibleName"), mutePartLabels::accessibleName(muted, phrase)},
        {QStringLiteral("accessibleValue"), mutePartLabels::accessibleValue(listenThenPlay)},
        {QStringLiteral("listenThenPlay"), listenThenPlay},
        {QStringLiteral("menuTitle"), item.title},
        {QStringLiteral("menuSubtitle"), item.subtitle},
        {QStringLiteral("menuSymbol"), item.symbol},
        {QStringLiteral("help"), mutePartLabels::kHelp},
    };
}

// ---- position bar ----

QVariantList PlayerPanelModel::syncPoints() const {
    QVariantList points;
    for (const SyncPoint& point : screen_.tab()->timeMap().points()) {
        QVariantMap entry{{QStringLiteral("audioTime"), point.audioTime}};
        // The key is left out when the point does not say whether it is automatic, so a view can
        // tell unknown from false.
        if (point.automatic) entry.insert(QStringLiteral("automatic"), *point.automatic);
        points.append(entry);
    }
    return points;
}

QVariantList PlayerPanelModel::sectionStarts() const {
    QVariantList starts;
    // Without practice there are no marks, and the position bar gets an empty list; trickySpans()
    // does the same.
    if (!screen_.songPractice()) return starts;
    for (const SectionSpan& span : screen_.songPractice()->sectionSpans()) starts.append(span.start);
    return starts;
}

QVariantList PlayerPanelModel::trickySpans() const {
    QVariantList spans;
    if (!screen_.songPractice()) return spans;
    for (const auto& [start, end] : screen_.songPractice()->trickyTimeSpans())
        spans.append(QVariantMap{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}});
    return spans;
}

QVariantMap PlayerPanelModel::readout(double clockTime) const {
    // A drag wins over the clock: with the clock at 10 and the bar dragged to 42, the time,
    // section and bar are all those of 42.
    const double t = screen_.transport()->scrubbing().value_or(clockTime);
    static const std::vector<SectionSpan> kNoSections;
    // The empty list stands in when there is no practice, so the time and bar can still be shown
    // without sections.
    const auto& sections = screen_.songPractice() ? screen_.songPractice()->sectionSpans() : kNoSections;
    const TimeReadout readout = timeReadout(t, sections, screen_.transport()->currentBar(t));
    return {
        {QStringLiteral("time"), readout.time},
        {QStringLiteral("section"), readout.section},
        {QStringLiteral("bar"), readout.bar},
        {QStringLiteral("barAlone"), readout.barAlone},
        {QStringLiteral("text"), readout.text()},
    };
}

// ---- actions ----

void PlayerPanelModel::setVolume(const QString& stem, double volume) {
    // Clamping would let a value that is not a number through to the player, so it is dropped
    // here.
    if (!std::isfinite(volume)) return;
    auto volumes = screen_.player()->volumes();
    // Edits a copy of the whole map, because the player takes all volumes at once and the other
    // stems must keep theirs. A request for 2.0 is stored as 1.5, one for -0.2 as 0, and a stem
    // without an entry gains one.
    volumes[stem.toStdString()] = std::clamp(float(volume), 0.0f, kHighestVolume);
    screen_.player()->setVolumes(std::move(volumes));
}

void PlayerPanelModel::seek(double time) {
    // Only infinities and values that are not numbers are dropped; the range is not checked here,
    // so a negative time is passed on as it is.
    if (std::isfinite(time)) screen_.player()->seek(time);
}

}  // namespace harmolade
