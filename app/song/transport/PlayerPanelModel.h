#pragma once
// What the player panel shows, for its views: which of its items are shown, the mix rows, the
// mute-your-part button, the buttons' looks, the position bar's marks, the time readout and the
// columns of the mix grid. It follows the screen, its player, its practice and its settings; views
// only lay out and bind.
//
// The time readout is the one value that changes with the clock: views ask for it with the clock's
// time (readout()), inside the one item that follows the clock, and re-ask when readoutInputs
// changes (a drag of the position bar, new sections or bars).

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class SongScreen;

class PlayerPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen's transport makes its player panel's model.")

    // Items of the panel and their show conditions.
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY visibilityChanged)
    Q_PROPERTY(bool showsProgressNote READ showsProgressNote NOTIFY visibilityChanged)
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY visibilityChanged)
    Q_PROPERTY(bool showsGrid READ showsGrid NOTIFY visibilityChanged)
    Q_PROPERTY(bool showsMutePart READ showsMutePart NOTIFY visibilityChanged)
    Q_PROPERTY(bool mixShown READ mixShown NOTIFY visibilityChanged)
    Q_PROPERTY(double verticalPadding READ verticalPadding NOTIFY visibilityChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY gridColumnsChanged)

    // The buttons' symbols and names: see look().
    Q_PROPERTY(QVariantMap look READ look NOTIFY lookChanged)
    // One row per stem of the mix: {name, label, muted, soloed, volume, muteSymbol, muteName, soloName,
    // volumeName}.
    Q_PROPERTY(QVariantList mixRows READ mixRows NOTIFY mixChanged)
    // The mute-your-part button: see mutePart().
    Q_PROPERTY(QVariantMap mutePart READ mutePart NOTIFY mutePartChanged)

    // The position bar's marks: sync points [{audioTime, automatic}], section starts, tricky spans.
    Q_PROPERTY(QVariantList syncPoints READ syncPoints NOTIFY syncPointsChanged)
    Q_PROPERTY(QVariantList sectionStarts READ sectionStarts NOTIFY marksChanged)
    Q_PROPERTY(QVariantList trickySpans READ trickySpans NOTIFY marksChanged)
    Q_PROPERTY(int readoutInputs READ readoutInputs NOTIFY readoutInputsChanged)

    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr double kPadding = 10;
    static constexpr double kCollapsedPadding = 6;

    explicit PlayerPanelModel(SongScreen& screen, QObject* parent = nullptr);

    bool collapsed() const;
    bool showsProgressNote() const;
    bool showsPicker() const;
    bool showsGrid() const;
    bool showsMutePart() const;
    // The mix is open: asked for and not collapsed.
    bool mixShown() const;
    double verticalPadding() const { return collapsed() ? kCollapsedPadding : kPadding; }
    // 3 from a panel 1400 wide, 2 from 900, else 1.
    static int gridColumns(double mixWidth);
    int gridColumns() const;

    QVariantMap look() const;
    QVariantList mixRows() const;
    QVariantMap mutePart() const;
    QVariantList syncPoints() const;
    QVariantList sectionStarts() const;
    QVariantList trickySpans() const;
    int readoutInputs() const { return readoutInputs_; }
    static QVariantMap texts();

    // The readout for a clock time (the drag's time while the bar is dragged): {time, section, bar,
    // text}, section and bar empty when the time is shown alone.
    Q_INVOKABLE QVariantMap readout(double clockTime) const;
    // A volume slider moved: the stem's volume, applied at once.
    Q_INVOKABLE void setVolume(const QString& stem, double volume);
    // The position bar was let go or adjusted.
    Q_INVOKABLE void seek(double time);

signals:
    void visibilityChanged();
    void gridColumnsChanged();
    void lookChanged();
    void mixChanged();
    void mutePartChanged();
    void syncPointsChanged();
    void marksChanged();
    void readoutInputsChanged();

private:
    void follow();

    SongScreen& screen_;
    int readoutInputs_ = 0;
};

}  // namespace harmolade
