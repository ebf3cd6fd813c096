#pragma once
// The first-run question of what the user plays: the instrument, for a guitarist acoustic or electric
// and then rhythm or lead, and last where the user listens to music. Each answer is stored the moment
// it is given; the question closes only from its last page (or when its window is closed). State of
// InstrumentQuestion.qml. Main thread.

#include <functional>

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/practice/Instrument.h"

namespace harmolade {

class Analytics;
class Settings;

class InstrumentQuestionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library window asks the question.")
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title NOTIFY pageChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY pageChanged)
    // One entry per option row: {"icon": symbol, "title": text}.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY pageChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY pageChanged)

public:
    enum class Page { instrument, guitarKind, electricRole, listening };
    Q_ENUM(Page)

    // Asks for the music library to be read for suggestions; finishes (with whether it may) after the
    // answer and any upload that follows it.
    using LinkListening = std::function<QFuture<bool>()>;

    InstrumentQuestionModel(Settings& settings, Analytics& analytics, LinkListening linkListening,
                            QObject* parent = nullptr);

    Page page() const { return page_; }
    QString title() const;
    QString subtitle() const;
    QVariantList choices() const;
    bool showsBack() const { return page_ != Page::instrument; }

    // The option row at `index` of the current page was clicked.
    Q_INVOKABLE void choose(int index);
    // "Back".
    Q_INVOKABLE void back();

    // The page "Back" leads to, from the current page and the stored answers.
    Page previousPage() const;

signals:
    void pageChanged();
    // The question is done: its window closes.
    void dismissRequested();

private:
    void chooseInstrument(Instrument instrument);
    void chooseStyle(GuitarStyle style);
    void goTo(Page page);
    void chooseMusicLibrary();
    void chooseSomewhereElse();

    Settings& settings_;
    Analytics& analytics_;
    LinkListening linkListening_;
    Page page_ = Page::instrument;
};

}  // namespace harmolade
