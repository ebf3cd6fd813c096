#pragma once
// The sheet of the tab's named sections and its tracks: go to a section, loop it, see how much of it
// was played and whether the play position is in it; pick the track the page shows.
//
// The model holds its inputs as the song screen hands them over and derives the rows the view lists;
// going, looping and picking call the song screen back. It stores nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/notation/TabSection.h"
#include "app/notation/TrackInfo.h"
#include "app/practice/BarRange.h"

namespace harmolade {

class SongNavigatorSheet : public QObject {
    Q_OBJECT
    // Named in QML by its view, SongNavigatorSheet.qml; the model is reached through the practice part.
    QML_ANONYMOUS

    Q_PROPERTY(QString page READ pageText WRITE setPageText NOTIFY pageChanged)
    Q_PROPERTY(QStringList pages READ pages CONSTANT)
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList sectionRows READ sectionRowsForViews NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList trackRows READ trackRowsForViews NOTIFY tracksChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY pageChanged)
    Q_PROPERTY(QVariant currentBar READ currentBarForViews WRITE setCurrentBarFromViews NOTIFY currentBarChanged)

public:
    enum class Page { sections, tracks };

    // One section with the bars it covers, up to the next section's first bar.
    struct SectionRow {
        TabSection section;
        BarRange bars;
        // Played bars in the row's range over the number of its bars.
        double fraction = 0;
        bool current = false;

        // "Bar 5" or "Bars 5–12", counted from 1.
        QString barText() const;
        // The fraction in whole percent, halves away from zero.
        int percent() const;
    };

    explicit SongNavigatorSheet(QObject* parent = nullptr);

    // ---- inputs ----
    // Sections in any order; the page starts on Sections when there are any, else on Tracks.
    void setSections(std::vector<TabSection> sections);
    void setBarCount(int barCount);
    void setPlayedBars(std::set<int> played);
    void setCurrentBar(std::optional<int> bar);
    void setTracks(std::vector<TrackInfo> tracks);
    void setShownTrack(int id);

    // ---- what the view shows ----
    Page page() const { return page_; }
    void setPage(Page page);
    static QString pageName(Page page);
    bool showsPicker() const { return !sections_.empty(); }
    const std::vector<SectionRow>& sectionRows() const { return rows_; }
    // The rows of these sections: each covers from its bar to the next section's bar − 1, the last
    // to barCount − 1, and always at least its own bar.
    static std::vector<SectionRow> sectionRows(const std::vector<TabSection>& sections, int barCount,
                                               const std::set<int>& played, std::optional<int> currentBar);
    QString footer() const;
    // The name of a track's tuning, lowest string first; empty for percussion or no strings.
    static QString tuningText(const TrackInfo& track);

    // ---- actions ----
    std::function<void(double tabTime)> onGo;
    std::function<void(BarRange bars)> onLoop;
    std::function<void(int trackId)> onPickTrack;
    Q_INVOKABLE void go(int row);
    Q_INVOKABLE void loop(int row);
    Q_INVOKABLE void pickTrack(int trackId);

signals:
    void pageChanged();
    void rowsChanged();
    void tracksChanged();
    void currentBarChanged();

private:
    void rebuildRows();
    QString pageText() const { return pageName(page_); }
    void setPageText(const QString& text);
    QStringList pages() const { return {pageName(Page::sections), pageName(Page::tracks)}; }
    QVariantList sectionRowsForViews() const;
    QVariantList trackRowsForViews() const;
    QVariant currentBarForViews() const;
    void setCurrentBarFromViews(const QVariant& bar);

    std::vector<TabSection> sections_;
    int barCount_ = 0;
    std::set<int> played_;
    std::optional<int> currentBar_;
    std::vector<TrackInfo> tracks_;
    int shownTrack_ = -1;
    Page page_ = Page::tracks;
    bool pageChosen_ = false;
    std::vector<SectionRow> rows_;
};

}  // namespace harmolade
