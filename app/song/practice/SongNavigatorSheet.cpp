/*
 * Keeps the inputs of a tab's section list and track list and turns them into rows for QML. Each
 * setter returns early when its value is unchanged; new sections, bar counts or played bars
 * rebuild the rows as a whole, while a new current bar only moves flags. Taps come in as row
 * numbers or track ids and go out through the callbacks, which may be unset. The page follows the
 * sections until one is picked through setPageText.
 */
#include "app/song/practice/SongNavigatorSheet.h"

#include <algorithm>
#include <cmath>

#include <QVariantMap>

#include "app/song/practice/SectionSpan.h"
#include "core/music/TuningName.h"
#include "shared/MacWording.h"

namespace harmolade {

QString SongNavigatorSheet::SectionRow::barText() const {
    // Widened before adding 1, since a bar at the top of int would overflow.
    const auto first = static_cast<std::int64_t>(bars.lower) + 1;
    const auto last = static_cast<std::int64_t>(bars.upper) + 1;
    if (first == last) return QStringLiteral("Bar %1").arg(first);
    return QStringLiteral("Bars %1\u2013%2").arg(first).arg(last);
}

// One played bar of eight is 0.125, which shows as 13.
int SongNavigatorSheet::SectionRow::percent() const { return static_cast<int>(std::round(fraction * 100)); }

SongNavigatorSheet::SongNavigatorSheet(QObject* parent) : QObject(parent) {}

void SongNavigatorSheet::setSections(std::vector<TabSection> sections) {
    if (sections == sections_) return;
    sections_ = std::move(sections);
    // Losing all sections also forgets the picked page, so the next tab with sections opens on
    // Sections again.
    if (sections_.empty()) {
        pageChosen_ = false;
        setPage(Page::tracks);
    } else if (!pageChosen_) {
        setPage(Page::sections);
    }
    rebuildRows();
}

void SongNavigatorSheet::setBarCount(int barCount) {
    if (barCount == barCount_) return;
    barCount_ = barCount;
    rebuildRows();
}

void SongNavigatorSheet::setPlayedBars(std::set<int> played) {
    if (played == played_) return;
    played_ = std::move(played);
    rebuildRows();
}

void SongNavigatorSheet::setCurrentBar(std::optional<int> bar) {
    if (bar == currentBar_) return;
    // Stored as well as flagged on the rows, because rebuildRows sets the flags anew from it.
    currentBar_ = bar;
    emit currentBarChanged();
    // Only the current flags move; the rows stay as they are.
    bool changed = false;
    for (SectionRow& row : rows_) {
        const bool current = bar && row.bars.lower <= *bar && *bar <= row.bars.upper;
        changed = changed || current != row.current;
        row.current = current;
    }
    if (changed) emit rowsChanged();
}

void SongNavigatorSheet::setTracks(std::vector<TrackInfo> tracks) {
    if (tracks == tracks_) return;
    tracks_ = std::move(tracks);
    emit tracksChanged();
}

void SongNavigatorSheet::setShownTrack(int id) {
    if (id == shownTrack_) return;
    shownTrack_ = id;
    emit tracksChanged();
}

void SongNavigatorSheet::setPage(Page page) {
    if (page == page_) return;
    page_ = page;
    emit pageChanged();
}

QString SongNavigatorSheet::pageName(Page page) {
    return page == Page::sections ? QStringLiteral("Sections") : QStringLiteral("Tracks");
}

void SongNavigatorSheet::setPageText(const QString& text) {
    // Set here and not in setPage, so that the automatic switches in setSections don't count as a
    // choice.
    pageChosen_ = true;
    // Any other text, or Sections while there are none, ends on Tracks.
    setPage(text == pageName(Page::sections) && !sections_.empty() ? Page::sections : Page::tracks);
}

std::vector<SongNavigatorSheet::SectionRow> SongNavigatorSheet::sectionRows(const std::vector<TabSection>& sections,
                                                                            int barCount, const std::set<int>& played,
                                                                            std::optional<int> currentBar) {
    const std::vector<TabSection> sorted = sortedByBar(sections);
    std::vector<SectionRow> rows;
    rows.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const int first = sorted[i].bar;
        // Computed wide: a damaged tab may report bars near the ends of int.
        const std::int64_t next = i + 1 < sorted.size() ? std::int64_t{sorted[i + 1].bar} : std::int64_t{barCount};
        // The max keeps a row from being empty: with two sections on bar 4, next - 1 is 3, so the
        // first row still covers bar 4. The same holds for the last section while barCount is
        // still 0.
        const int last = static_cast<int>(std::max<std::int64_t>(first, next - 1));
        // The set is ordered, so the two bounds enclose the played bars from first to last
        // inclusive. With 4, 5 and 9 played, a row over bars 4 to 7 counts 2 of 4, a fraction of
        // 0.5.
        const auto from = played.lower_bound(first);
        const auto to = played.upper_bound(last);
        const auto count = static_cast<double>(std::distance(from, to));
        const double size = static_cast<double>(std::int64_t{last} - first + 1);
        const bool current = currentBar && first <= *currentBar && *currentBar <= last;
        rows.push_back(SectionRow{sorted[i], BarRange{first, last}, count / size, current});
    }
    return rows;
}

void SongNavigatorSheet::rebuildRows() {
    // Sorting happens inside sectionRows, so a row's index is its place by bar and need not match
    // sections_; go and loop index rows_ for that reason.
    rows_ = sectionRows(sections_, barCount_, played_, currentBar_);
    emit rowsChanged();
}

QString SongNavigatorSheet::footer() const {
    if (page_ == Page::sections) return macWording(QStringLiteral("Tap a section to go there. The loop button repeats it."));
    return QStringLiteral("The part the tab shows. The recording doesn't change.");
}

QString SongNavigatorSheet::tuningText(const TrackInfo& track) {
    if (track.isPercussion || track.tuning.empty()) return {};
    // The track lists its strings from the highest, while tuningName is given them from the
    // lowest.
    std::vector<int> lowestFirst(track.tuning.rbegin(), track.tuning.rend());
    return QString::fromStdString(tuningName(lowestFirst));
}

void SongNavigatorSheet::go(int row) {
    // A view may still send a row number from a longer, earlier list, so the range is checked
    // against the present rows.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !onGo) return;
    onGo(rows_[static_cast<std::size_t>(row)].section.tabTime);
}

void SongNavigatorSheet::loop(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !onLoop) return;
    onLoop(rows_[static_cast<std::size_t>(row)].bars);
}

void SongNavigatorSheet::pickTrack(int trackId) {
    if (onPickTrack) onPickTrack(trackId);
}

QVariantList SongNavigatorSheet::sectionRowsForViews() const {
    QVariantList list;
    for (const SectionRow& row : rows_) {
        list.append(QVariantMap{{QStringLiteral("name"), row.section.name},
                                {QStringLiteral("barText"), row.barText()},
                                {QStringLiteral("percentText"), QString::number(row.percent()) + QLatin1Char('%')},
                                {QStringLiteral("fraction"), row.fraction},
                                {QStringLiteral("current"), row.current}});
    }
    return list;
}

QVariantList SongNavigatorSheet::trackRowsForViews() const {
    QVariantList list;
    for (const TrackInfo& track : tracks_) {
        list.append(QVariantMap{{QStringLiteral("id"), track.id},
                                {QStringLiteral("name"), track.name},
                                {QStringLiteral("tuning"), tuningText(track)},
                                {QStringLiteral("shown"), track.id == shownTrack_}});
    }
    return list;
}

// No current bar becomes an invalid QVariant, which QML reads as undefined; the setter below turns
// undefined and null back into no bar.
QVariant SongNavigatorSheet::currentBarForViews() const { return currentBar_ ? QVariant(*currentBar_) : QVariant(); }

void SongNavigatorSheet::setCurrentBarFromViews(const QVariant& bar) {
    setCurrentBar(bar.isValid() && !bar.isNull() ? std::optional<int>(bar.toInt()) : std::nullopt);
}

}  // namespace harmolade
