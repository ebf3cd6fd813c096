#pragma once
// The words settings, "words.*": whether words are transcribed without asking, and whether swear
// words are shown unmasked; and the state of the words section (WordsSection.qml) that switches them.
//
// The section is shown only where speech can be transcribed. "Show swear words" turns on only after
// the user's age range was asked for and starts at 13 or above; a refused or failed question leaves
// it off and says why. Both switches make the words store look at the library again.

#include <QFuture>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/shell/Settings.h"

namespace harmolade {

namespace keys {

// "on" or "off" once the user answered; empty (and any other text) counts as off.
inline const SettingKey<QString> wordsAutomatic{"words.automatic", QString()};
inline const SettingKey<bool> wordsSwearWords{"words.swearWords", false};

}  // namespace keys

class AgeRangeService;
class Analytics;
class SongWordsStore;

class WordsSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the words settings.")
    Q_PROPERTY(bool shown READ shown CONSTANT)
    Q_PROPERTY(QString header READ header CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(QString automaticLabel READ automaticLabel CONSTANT)
    Q_PROPERTY(QString swearWordsLabel READ swearWordsLabel CONSTANT)
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(bool swearWords READ swearWords NOTIFY swearWordsChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(QString problemTitle READ problemTitle CONSTANT)
    Q_PROPERTY(QString problemButton READ problemButton CONSTANT)
    Q_PROPERTY(QObject* ageQuestion READ ageQuestion CONSTANT)

public:
    static constexpr int kAgeGate = 13;

    WordsSettings(SongWordsStore& store, Settings& settings, Analytics& analytics, AgeRangeService& ages,
                  QObject* parent = nullptr);

    // Speech can be transcribed on this computer; otherwise nothing is shown in the section's place.
    bool shown() const { return shown_; }
    QString header() const { return QStringLiteral("Words"); }
    QString footer() const;
    QString automaticLabel() const { return QStringLiteral("Transcribe my songs"); }
    QString swearWordsLabel() const { return QStringLiteral("Show swear words"); }
    QString problemTitle() const { return QStringLiteral("Swear words stay hidden"); }
    QString problemButton() const { return QStringLiteral("OK"); }

    // On exactly when "words.automatic" is "on".
    bool automatic() const;
    // Writes "on" or "off", then the store looks at the library again.
    void setAutomatic(bool on);

    bool swearWords() const;
    // Off at once; on only after the age question allowed it. Ignored while the question is open.
    Q_INVOKABLE void setSwearWords(bool on);
    // The age question is open.
    bool checking() const { return checking_; }
    // Why swear words stay hidden, while the alert shows; empty otherwise.
    const QString& problem() const { return problem_; }
    // The alert was closed.
    Q_INVOKABLE void dismissProblem();

    // The age service, for the view that puts its question (when it has one).
    QObject* ageQuestion() const;

signals:
    void automaticChanged();
    void swearWordsChanged();
    void checkingChanged();
    void problemChanged();

private:
    void setChecking(bool checking);
    void setProblem(const QString& problem);

    SongWordsStore& store_;
    Settings& settings_;
    Analytics& analytics_;
    AgeRangeService& ages_;
    bool shown_ = false;
    bool checking_ = false;
    QString problem_;
};

}  // namespace harmolade
