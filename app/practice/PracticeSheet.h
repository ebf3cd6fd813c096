#pragma once
// What the practice sheet shows for one song: how much of it is learned, its open tricky sections
// and the ones already mastered. Built from a song value the host hands in; it never changes the
// song. Looping, "Got it" and deleting a row are reported as signals carrying the row's section,
// and the host hands in the changed song afterwards.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/practice/PracticeRows.h"
#include "shared/Song.h"

namespace harmolade {

class PracticeSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString trickyHeader READ trickyHeader CONSTANT)
    Q_PROPERTY(QString trickyFooter READ trickyFooter CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString gotItHeader READ gotItHeader CONSTANT)
    Q_PROPERTY(QString gotItButton READ gotItButton CONSTANT)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QString loopHint READ loopHint CONSTANT)
    Q_PROPERTY(double ringFraction READ ringFraction NOTIFY songChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY songChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY songChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY songChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY songChanged)
    Q_PROPERTY(harmolade::PracticeRows* openRows READ openRows CONSTANT)
    Q_PROPERTY(harmolade::PracticeRows* resolvedRows READ resolvedRows CONSTANT)

public:
    explicit PracticeSheet(QObject* parent = nullptr);

    const Song& song() const { return song_; }
    void setSong(const Song& song);

    QString title() const;
    QString trickyHeader() const;
    QString trickyFooter() const;
    QString emptyText() const;
    QString gotItHeader() const;
    QString gotItButton() const;
    QString deleteText() const;
    QString loopHint() const;

    double ringFraction() const;  // the learned fraction, 0 without one; the ring clamps it
    QString percentText() const;  // "13%"
    QString headline() const;     // "13% learned" or "Learned"
    QString statusLine() const;   // "Played 3 of 32 bars · 1 tricky spot", "Got it <date>" …
    QString summaryText() const;  // the summary row read as one: headline and status line

    PracticeRows* openRows() { return &openRows_; }
    PracticeRows* resolvedRows() { return &resolvedRows_; }

    // The second line of an open row: "Not looped yet", "Looped 3×", "Looped 1× · best 63% speed".
    static QString loopLine(const TrickySection& section);
    // " · best 63% speed" for 0.625.
    static QString bestSpeedText(float rate);
    // The resolved sections, newest resolution first; equal dates keep their stored order.
    static std::vector<TrickySection> resolvedSections(const Song& song);

    // Row actions from the view; each emits with the row's section as last shown, nothing more.
    Q_INVOKABLE void requestLoop(int openRow);
    Q_INVOKABLE void requestGotIt(int openRow);
    Q_INVOKABLE void requestDeleteOpen(int openRow);
    Q_INVOKABLE void requestDeleteResolved(int resolvedRow);

signals:
    void songChanged();
    void loop(const harmolade::TrickySection& section);
    void gotIt(const harmolade::TrickySection& section);
    void deleteSection(const harmolade::TrickySection& section);

private:
    long long percent() const;

    Song song_;
    PracticeRows openRows_;
    PracticeRows resolvedRows_;
};

}  // namespace harmolade

Q_DECLARE_METATYPE(harmolade::TrickySection)
