#pragma once
// What the fix panel shows and sends while the user fixes a tab's notes with the mouse: the caret's
// title and detail line, the on and enabled state of every control, the layout for the panel's
// width, and the editor command of each control. It keeps no state of its own beyond its inputs:
// everything follows the note editor's published caret, undo and redo flags and notice.
// FixPanel.qml lays it out; the guitar neck (Fretboard) talks to the editor itself.

#include <array>
#include <functional>
#include <optional>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/notation/Caret.h"
#include "app/notation/TabEditor.h"

namespace harmolade {

class FixPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::TabEditor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool canHearSong READ canHearSong WRITE setCanHearSong NOTIFY changed)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY widthChanged)

    Q_PROPERTY(QString caretTitle READ caretTitle NOTIFY changed)
    Q_PROPERTY(QString caretDetail READ caretDetailText NOTIFY changed)
    Q_PROPERTY(QColor caretDetailColor READ caretDetailColor NOTIFY changed)

    Q_PROPERTY(bool tabEnabled READ tabEnabled NOTIFY changed)
    Q_PROPERTY(bool songEnabled READ songEnabled NOTIFY changed)
    Q_PROPERTY(bool undoEnabled READ undoEnabled NOTIFY changed)
    Q_PROPERTY(bool redoEnabled READ redoEnabled NOTIFY changed)
    Q_PROPERTY(bool dottedEnabled READ beatControlsEnabled NOTIFY changed)
    Q_PROPERTY(bool dottedOn READ dottedOn NOTIFY changed)
    Q_PROPERTY(bool restEnabled READ beatControlsEnabled NOTIFY changed)
    Q_PROPERTY(bool restOn READ restOn NOTIFY changed)
    Q_PROPERTY(bool insertBeatEnabled READ beatControlsEnabled NOTIFY changed)
    Q_PROPERTY(bool deleteBeatEnabled READ deleteBeatEnabled NOTIFY changed)
    Q_PROPERTY(bool techniquesEnabled READ techniquesEnabled NOTIFY changed)
    // The six note values in display order: {value, name, tooltip, selected}.
    Q_PROPERTY(QVariantList noteValues READ noteValues NOTIFY changed)
    // Two rows of five techniques: {name, title, key, on}.
    Q_PROPERTY(QVariantList techniqueRows READ techniqueRows NOTIFY changed)

    // Each control's title and tooltip, by control: "tab", "song", "undo", "redo", "done", "dotted",
    // "rest", "insertBeat", "deleteBeat", "neck". Undo and redo are titled by their tooltip's first word,
    // for screen readers; they show a symbol.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // Below this width (points) the panel uses its compact layout.
    static constexpr qreal kCompactBelow = 880;

    struct NoteValueEntry {
        int value;  // divisor of a whole note, as the caret's duration
        const char* name;
    };
    struct TechniqueEntry {
        const char* name;   // as the toggle command carries it
        const char* title;
        const char* key;    // the letter that toggles it while fixing notes
    };
    static const std::array<NoteValueEntry, 6>& noteValueTable();
    static const std::array<std::array<TechniqueEntry, 5>, 2>& techniqueTable();

    enum class Tone { ink, accent, muted };
    struct Detail {
        QString text;
        Tone tone = Tone::muted;
        bool operator==(const Detail&) const = default;
    };

    // "String 1, fret 3", "String 1, no note", or the no-tab title without a caret.
    static QString caretTitle(const std::optional<Caret>& caret);
    // The notice, else the bar's fill, else the note, place and selection; none without a caret.
    static std::optional<Detail> caretDetail(const std::optional<Caret>& caret, const std::optional<QString>& notice);
    // "a quarter note", "a dotted eighth note"…, "a little" for an amount that has no name.
    static QString durationWords(qint64 ticks);
    static QColor color(Tone tone);

    explicit FixPanelModel(QObject* parent = nullptr);

    TabEditor* editor() const { return editor_; }
    void setEditor(TabEditor* editor);
    bool canHearSong() const { return canHearSong_; }
    void setCanHearSong(bool canHearSong);
    qreal width() const { return width_; }
    void setWidth(qreal width);
    bool compact() const { return width_ < kCompactBelow; }

    // The creator's callbacks: play one MIDI note, play the song from a tab time, end note fixing.
    std::function<void(int pitch)> pluck;
    std::function<void(double tabTime)> hearSong;
    std::function<void()> onDone;

    QString caretTitle() const { return caretTitle(caret()); }
    QString caretDetailText() const;
    QColor caretDetailColor() const;

    bool tabEnabled() const;
    bool songEnabled() const;
    bool undoEnabled() const;
    bool redoEnabled() const;
    // Dotted, Rest and Insert beat.
    bool beatControlsEnabled() const { return caret().has_value(); }
    bool dottedOn() const;
    bool restOn() const;
    bool deleteBeatEnabled() const;
    bool techniquesEnabled() const;
    bool techniqueOn(const QString& name) const;
    // The note value whose button is highlighted, if any.
    std::optional<int> selectedNoteValue() const;
    QVariantList noteValues() const;
    QVariantList techniqueRows() const;

    static QString tabTooltip();
    static QString songTooltip();
    static QString undoTooltip();
    static QString redoTooltip();
    static QString doneTooltip();
    static QString dottedTooltip();
    static QString restTooltip();
    static QString insertBeatTooltip();
    static QString deleteBeatTooltip();
    static QString noteValueTooltip(const NoteValueEntry& entry);
    static QVariantMap texts();

    // ---- the controls' actions; a disabled control does nothing ----
    Q_INVOKABLE void tabClicked();
    Q_INVOKABLE void songClicked();
    Q_INVOKABLE void undoClicked();
    Q_INVOKABLE void redoClicked();
    Q_INVOKABLE void doneClicked();
    Q_INVOKABLE void noteValueClicked(int value);
    Q_INVOKABLE void dottedClicked();
    Q_INVOKABLE void restClicked();
    Q_INVOKABLE void insertBeatClicked();
    Q_INVOKABLE void deleteBeatClicked();
    Q_INVOKABLE void techniqueClicked(const QString& name);

signals:
    void editorChanged();
    void widthChanged();
    void changed();

private:
    const std::optional<Caret>& caret() const;
    void send(const QString& command);

    QPointer<TabEditor> editor_;
    bool canHearSong_ = false;
    qreal width_ = 1200;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace harmolade
