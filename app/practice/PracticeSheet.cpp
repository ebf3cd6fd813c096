/*
 * Turns a song value into the texts and the two row lists of the practice sheet. setSong is the
 * one way in: it keeps a copy, rebuilds both lists and then signals, while the progress texts are
 * worked out from that copy each time they are read. Row actions go the other way, as signals with
 * a copy of the section; nothing changes here until the host calls setSong again.
 */
#include "app/practice/PracticeSheet.h"

#include <algorithm>
#include <cmath>

#include "shared/IcuText.h"
#include "shared/MacWording.h"

namespace harmolade {

namespace {

const QString kSeparator = QStringLiteral(" \u00b7 ");

// Rounded to the nearest whole number, halves away from zero, written without grouping.
QString wholeNumber(double value) { return QString::number(std::round(value), 'f', 0); }

}  // namespace

PracticeSheet::PracticeSheet(QObject* parent) : QObject(parent) { setSong(Song{}); }

void PracticeSheet::setSong(const Song& song) {
    song_ = song;
    std::vector<PracticeRows::Row> open;
    for (TrickySection& s : song_.openTrickySections()) {
        QString title = QString::fromStdString(s.label());
        QString detail = loopLine(s);
        // Title and detail are built first because they read s, which is moved from here.
        open.push_back({std::move(s), std::move(title), std::move(detail)});
    }
    std::vector<PracticeRows::Row> resolved;
    for (TrickySection& s : resolvedSections(song_)) {
        QString title = QString::fromStdString(s.label());
        QString detail = s.resolvedAt ? mediumDate(*s.resolvedAt) : QString();
        resolved.push_back({std::move(s), std::move(title), std::move(detail)});
    }
    // Both lists are in place before the signal, because statusLine counts the open rows when the
    // view reads it again.
    openRows_.reset(std::move(open));
    resolvedRows_.reset(std::move(resolved));
    emit songChanged();
}

QString PracticeSheet::title() const { return tr("Practice"); }
QString PracticeSheet::trickyHeader() const { return tr("Tricky"); }
QString PracticeSheet::trickyFooter() const { return macWording(QStringLiteral("Tap one to loop it.")); }
QString PracticeSheet::emptyText() const {
    return macWording(
        QStringLiteral("No tricky spots. Double-tap a bar in the tab, drag to take in more, then tap Tricky."));
}
QString PracticeSheet::gotItHeader() const { return tr("Got it"); }
QString PracticeSheet::gotItButton() const { return tr("Got it"); }
QString PracticeSheet::deleteText() const { return tr("Delete"); }
QString PracticeSheet::loopHint() const { return tr("Loops these bars"); }

double PracticeSheet::ringFraction() const { return song_.learnedFraction().value_or(0.0); }

// Halves round away from zero: a fraction of 0.125 gives 12.5 and shows as 13.
long long PracticeSheet::percent() const { return std::llround(ringFraction() * 100.0); }

QString PracticeSheet::percentText() const { return tr("%1%").arg(percent()); }

QString PracticeSheet::headline() const {
    if (song_.learnedAt) return tr("Learned");
    return tr("%1% learned").arg(percent());
}

QString PracticeSheet::statusLine() const {
    if (song_.learnedAt) return QStringLiteral("Got it ") + mediumDate(*song_.learnedAt);
    // No bar count, or one below 1, gives no total to measure against; a learned song has already
    // returned its date above.
    if (!song_.barCount || *song_.barCount < 1) return QStringLiteral("Play along to start.");
    const std::int64_t bars = *song_.barCount;
    // Bar numbers count from 0, and ones outside the song are left out: with 32 bars, played bars
    // 0, 5 and 40 read as 2 of 32.
    long long played = 0;
    if (song_.playedBars)
        played = std::count_if(song_.playedBars->begin(), song_.playedBars->end(),
                               [bars](std::int64_t bar) { return bar >= 0 && bar < bars; });
    QString line = QStringLiteral("Played %1 of %2 bars").arg(played).arg(bars);
    const auto tricky = openRows_.count();
    if (tricky > 0)
        line += kSeparator + QStringLiteral("%1 tricky spot").arg(tricky) +
                (tricky == 1 ? QString() : QStringLiteral("s"));
    return line;
}

QString PracticeSheet::summaryText() const { return headline() + QStringLiteral(", ") + statusLine(); }

QString PracticeSheet::loopLine(const TrickySection& section) {
    // With no loops counted, a stored best rate is not shown; with loops but no best rate, only
    // the count appears.
    if (section.loops <= 0) return QStringLiteral("Not looped yet");
    QString line = QStringLiteral("Looped %1\u00d7").arg(section.loops);
    if (section.bestRate) line += bestSpeedText(*section.bestRate);
    return line;
}

QString PracticeSheet::bestSpeedText(float rate) {
    const float percent = rate * 100.0F;  // in single precision: 0.625 gives 62.5, shown as 63
    return kSeparator + QStringLiteral("best ") + wholeNumber(percent) + QStringLiteral("% speed");
}

std::vector<TrickySection> PracticeSheet::resolvedSections(const Song& song) {
    std::vector<TrickySection> resolved;
    if (!song.trickySections) return resolved;
    std::copy_if(song.trickySections->begin(), song.trickySections->end(), std::back_inserter(resolved),
                 [](const TrickySection& s) { return !s.isOpen(); });
    // A missing date stands in as minus infinity, so such sections land after the dated ones, in
    // their stored order.
    std::stable_sort(resolved.begin(), resolved.end(), [](const TrickySection& a, const TrickySection& b) {
        return a.resolvedAt.value_or(Date{-INFINITY}) > b.resolvedAt.value_or(Date{-INFINITY});
    });
    return resolved;
}

// The section is copied before the signal: a host that hands in the changed song from its slot
// replaces the rows the signal would otherwise refer to.
void PracticeSheet::requestLoop(int openRow) {
    if (const TrickySection* s = openRows_.section(openRow)) emit loop(TrickySection(*s));
}

void PracticeSheet::requestGotIt(int openRow) {
    if (const TrickySection* s = openRows_.section(openRow)) emit gotIt(TrickySection(*s));
}

void PracticeSheet::requestDeleteOpen(int openRow) {
    if (const TrickySection* s = openRows_.section(openRow)) emit deleteSection(TrickySection(*s));
}

// Shares its signal with the open rows, so the host has to tell the two apart by the section
// itself. A row number the list does not hold emits nothing.
void PracticeSheet::requestDeleteResolved(int resolvedRow) {
    if (const TrickySection* s = resolvedRows_.section(resolvedRow)) emit deleteSection(TrickySection(*s));
}

}  // namespace harmolade
