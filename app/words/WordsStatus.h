#pragma once
// What WordsStatusView shows for a prompt: the title, the progress indicator or the symbol, and the
// actions: the question's two answers, or one control that writes the words down in a language, a
// button for one language or none, a menu for two or more.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/words/WordsPrompt.h"

namespace harmolade {

class WordsStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::wordsPrompt::WordsPrompt prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QStringList languages READ languages WRITE setLanguages NOTIFY languagesChanged)

    Q_PROPERTY(QString title READ title NOTIFY promptChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY promptChanged)
    Q_PROPERTY(bool asks READ asks NOTIFY promptChanged)
    Q_PROPERTY(bool offersWriting READ offersWriting NOTIFY promptChanged)
    Q_PROPERTY(QString writeTitle READ writeTitle NOTIFY promptChanged)
    Q_PROPERTY(bool writesFromMenu READ writesFromMenu NOTIFY languagesChanged)
    Q_PROPERTY(QVariantList languageItems READ languageItems NOTIFY languagesChanged)
    Q_PROPERTY(QString notNowTitle READ notNowTitle CONSTANT)
    Q_PROPERTY(QString transcribeTitle READ transcribeTitle CONSTANT)

public:
    // The language written in when the device names none.
    static constexpr char kFallbackLanguage[] = "en-US";

    explicit WordsStatus(QObject* parent = nullptr) : QObject(parent) {}

    WordsPrompt prompt() const { return prompt_; }
    void setPrompt(WordsPrompt prompt);
    QStringList languages() const { return languages_; }
    void setLanguages(const QStringList& languages);

    // Empty for `offer`, which shows only the symbol and its control.
    QString title() const;
    bool showsProgress() const { return prompt_ == WordsPrompt::running; }
    bool asks() const { return prompt_ == WordsPrompt::ask; }
    bool offersWriting() const;
    QString writeTitle() const;
    bool writesFromMenu() const { return languages_.size() >= 2; }
    // One {"identifier", "name"} per language, in order; the name in the user's language.
    QVariantList languageItems() const;
    QString notNowTitle() const { return tr("Not now"); }
    QString transcribeTitle() const { return tr("Transcribe"); }

    // The answer to whether songs are transcribed automatically.
    Q_INVOKABLE void answer(bool yes);
    // The button: the only language, or en-US when there is none.
    Q_INVOKABLE void writeDefault();
    // A menu item.
    Q_INVOKABLE void writeIn(const QString& identifier);

signals:
    void promptChanged();
    void languagesChanged();
    void answered(bool yes);
    void write(const QString& locale);

private:
    WordsPrompt prompt_ = WordsPrompt::ask;
    QStringList languages_;
};

}  // namespace harmolade
