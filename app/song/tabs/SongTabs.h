#pragma once
// The song's tab on the song screen: the note editor's wiring and the fixed tab saved into the song,
// the recommended tab and where to get another, attaching a downloaded or picked tab, and undoing
// the fixes.
//
// So far only the seams the screen calls; each does nothing yet.

#include <QByteArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class SongScreen;

class SongTabs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its tab part.")

public:
    explicit SongTabs(SongScreen& screen);

    // Connects the note editor to the notation controller and the player.
    virtual void wireEditor();
    // The page sent the tab after a note fix.
    virtual void saveEditedTab(const QByteArray& tabFile);
    // Asks which tab page other players of the song use; run when the song opens and whenever it
    // gains or loses its tab file.
    virtual void loadRecommendedTab();
    virtual void stopFixingNotes();

protected:
    SongScreen& screen_;
};

}  // namespace harmolade
