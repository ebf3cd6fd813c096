#include "app/words/WordsStatus.h"

#include <QVariantMap>

#include "shared/IcuText.h"

namespace harmolade {

void WordsStatus::setPrompt(WordsPrompt prompt) {
    if (prompt == prompt_) return;
    prompt_ = prompt;
    emit promptChanged();
}

void WordsStatus::setLanguages(const QStringList& languages) {
    if (languages == languages_) return;
    languages_ = languages;
    emit languagesChanged();
}

QString WordsStatus::title() const {
    switch (prompt_) {
    case WordsPrompt::ask: return tr("Transcribe your songs?");
    case WordsPrompt::offer: return {};
    case WordsPrompt::notReady: return tr("Available once the song is ready.");
    case WordsPrompt::running: return tr("Transcribing…");
    case WordsPrompt::failed: return tr("Couldn't transcribe this song.");
    case WordsPrompt::nothingHeard: return tr("No singing found.");
    }
    return {};
}

bool WordsStatus::offersWriting() const {
    return prompt_ == WordsPrompt::offer || prompt_ == WordsPrompt::failed || prompt_ == WordsPrompt::nothingHeard;
}

QString WordsStatus::writeTitle() const {
    if (!offersWriting()) return {};
    return prompt_ == WordsPrompt::offer ? transcribeTitle() : tr("Try again");
}

QVariantList WordsStatus::languageItems() const {
    QVariantList items;
    for (const QString& identifier : languages_)
        items.append(QVariantMap{{QStringLiteral("identifier"), identifier},
                                 {QStringLiteral("name"), languageName(identifier)}});
    return items;
}

void WordsStatus::answer(bool yes) { emit answered(yes); }

void WordsStatus::writeDefault() {
    emit write(languages_.isEmpty() ? QString::fromLatin1(kFallbackLanguage) : languages_.first());
}

void WordsStatus::writeIn(const QString& identifier) { emit write(identifier); }

}  // namespace harmolade
