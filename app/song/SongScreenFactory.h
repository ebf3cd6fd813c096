#pragma once
// Makes the song screens of the application: each with the application's services, for the library's
// song of an id, owned by the view that shows it. The application makes one factory and hands it to
// the views.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/song/SongScreenEnv.h"

namespace harmolade {

class SongScreen;

class SongScreenFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the song screen factory.")

public:
    explicit SongScreenFactory(SongScreenEnv env, QObject* parent = nullptr);

    // A new screen for the library's song with this id (upper or lower case), a child of `owner`;
    // none when the library has no such song.
    Q_INVOKABLE harmolade::SongScreen* open(const QString& songId, QObject* owner);
    // Closes the song of a screen made here, and lets the screen go.
    Q_INVOKABLE void close(harmolade::SongScreen* screen);

    const SongScreenEnv& env() const { return env_; }

private:
    SongScreenEnv env_;
};

}  // namespace harmolade
