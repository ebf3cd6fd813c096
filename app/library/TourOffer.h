#pragma once
// The library window's ways into the guided tour: "New here?" at the top of the song list (only
// before the tour ever ran, with no search text, and while the tutorial song is in the library)
// and the sidebar's tour button (whenever the tutorial song is there). Main thread.

#include <functional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/Uuid.h"

namespace harmolade {

class Analytics;
class Settings;
class SongLibrary;

class TourOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library window makes its tour offer.")
    Q_PROPERTY(bool showsPrompt READ showsPrompt NOTIFY changed)
    Q_PROPERTY(bool showsButton READ showsButton NOTIFY changed)
    Q_PROPERTY(QString promptTitle READ promptTitle CONSTANT)
    Q_PROPERTY(QString takeTourText READ takeTourText CONSTANT)
    Q_PROPERTY(QString notNowText READ notNowText CONSTANT)

public:
    // `query` gives the window's search text; `select` selects a song in the window.
    TourOffer(SongLibrary& library, Settings& settings, Analytics& analytics, std::function<QString()> query,
              std::function<void(const Uuid&)> select, QObject* parent = nullptr);

    bool showsPrompt() const;
    bool showsButton() const;
    QString promptTitle() const { return QStringLiteral("New here?"); }
    QString takeTourText() const { return QStringLiteral("Take the tour"); }
    QString notNowText() const { return QStringLiteral("Not now"); }

    // "Take the tour" and the tour button: reported, then, with the tutorial song in the library,
    // the tour starts over at its first step on that song.
    Q_INVOKABLE void startTour();
    // "Not now": the prompt goes for good; the tour button stays.
    Q_INVOKABLE void notNow();

    // The window's search text changed.
    void queryChanged() { emit changed(); }

signals:
    void changed();

private:
    SongLibrary& library_;
    Settings& settings_;
    Analytics& analytics_;
    std::function<QString()> query_;
    std::function<void(const Uuid&)> select_;
};

}  // namespace harmolade
