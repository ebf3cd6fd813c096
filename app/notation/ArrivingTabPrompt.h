#pragma once
// The question asked while a Guitar Pro file waits for its song: a dialog that offers the suggested
// song, or a list to pick the song from. Every way of leaving without a song drops the tab. The
// library window lays it over its whole content. Main thread.

#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/notation/TabSongPicker.h"

namespace harmolade {

class SongImporter;
class SongLibrary;

class ArrivingTabPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one prompt.")
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // One map per button, in order: text, cancel (the cancel role).
    Q_PROPERTY(QVariantList actions READ actionsForViews NOTIFY changed)
    Q_PROPERTY(harmolade::TabSongPicker* picker READ picker CONSTANT)

public:
    enum class Action { useSuggested, anotherSong, chooseSong, cancel };
    struct Button {
        Action action;
        QString text;
        bool operator==(const Button&) const = default;
    };

    ArrivingTabPrompt(SongImporter& importer, SongLibrary& library, QObject* parent = nullptr);

    // The dialog shows while a tab waits and the picker is not shown.
    bool asking() const;
    bool picking() const { return picking_; }
    // "Use this tab for “Song”?" with a suggested song, else "Which song is this tab for?".
    QString title() const;
    // "Use for Song", "Another song…", "Cancel" with a suggested song; else "Choose a song…",
    // "Cancel".
    std::vector<Button> actions() const;
    QVariantList actionsForViews() const;
    TabSongPicker* picker() { return &picker_; }

    // A button of the dialog was clicked.
    Q_INVOKABLE void trigger(int action);
    // The dialog closed, whatever closed it: without the picker on its way, the tab is dropped.
    Q_INVOKABLE void dialogClosed();
    // The picker closed, whatever closed it: a tab still waiting is dropped.
    Q_INVOKABLE void pickerDismissed();

signals:
    void changed();

private:
    void setPicking(bool picking);

    SongImporter& importer_;
    TabSongPicker picker_;
    bool picking_ = false;
};

}  // namespace harmolade
