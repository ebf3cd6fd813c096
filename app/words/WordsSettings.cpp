#include "app/words/WordsSettings.h"

#include "app/account/Analytics.h"
#include "app/words/AgeRangeService.h"
#include "app/words/SongWordsStore.h"
#include "shared/MacWording.h"

namespace harmolade {

WordsSettings::WordsSettings(SongWordsStore& store, Settings& settings, Analytics& analytics, AgeRangeService& ages,
                             QObject* parent)
    : QObject(parent),
      store_(store),
      settings_(settings),
      analytics_(analytics),
      ages_(ages),
      shown_(store.isSpeechAvailable()) {
    // Either key can also change elsewhere (the song screen's question writes "words.automatic").
    settings_.onChange(keys::wordsAutomatic, this, [this](const QString&) { emit automaticChanged(); });
    settings_.onChange(keys::wordsSwearWords, this, [this](bool) { emit swearWordsChanged(); });
}

QString WordsSettings::footer() const { return macWording(QStringLiteral("Transcribed on this iPhone.")); }

bool WordsSettings::automatic() const { return settings_.value(keys::wordsAutomatic) == QStringLiteral("on"); }

void WordsSettings::setAutomatic(bool on) {
    settings_.setValue(keys::wordsAutomatic, on ? QStringLiteral("on") : QStringLiteral("off"));
    store_.automaticChanged();
}

bool WordsSettings::swearWords() const { return settings_.value(keys::wordsSwearWords); }

void WordsSettings::setSwearWords(bool on) {
    if (checking_) return;
    if (!on) {
        settings_.setValue(keys::wordsSwearWords, false);
        store_.automaticChanged();
        return;
    }
    setChecking(true);
    ages_.requestAgeRange(kAgeGate).then(this, [this](Result<AgeRangeResponse> answer) {
        if (!answer) {
            setProblem(QStringLiteral("Couldn't check your age. Try again later."));
            analytics_.capture(AnalyticsEvent::swearWordsChanged, {{"on", false},
                                                                   {"reason", std::string("unavailable")},
                                                                   {"environment", std::string("production")}});
        } else if (answer->shared && answer->shared->lowerBound && *answer->shared->lowerBound >= kAgeGate) {
            settings_.setValue(keys::wordsSwearWords, true);
            analytics_.capture(AnalyticsEvent::swearWordsChanged,
                               {{"on", true}, {"environment", std::string("production")}});
            store_.automaticChanged();
        } else {
            setProblem(QStringLiteral("Only for ages 13 and up."));
            analytics_.capture(AnalyticsEvent::swearWordsChanged, {{"on", false},
                                                                   {"reason", std::string("age")},
                                                                   {"environment", std::string("production")}});
        }
        setChecking(false);
    }).onCanceled(this, [this] { setChecking(false); });
}

void WordsSettings::dismissProblem() { setProblem({}); }

QObject* WordsSettings::ageQuestion() const { return &ages_; }

void WordsSettings::setChecking(bool checking) {
    if (checking_ == checking) return;
    checking_ = checking;
    emit checkingChanged();
}

void WordsSettings::setProblem(const QString& problem) {
    if (problem_ == problem) return;
    problem_ = problem;
    emit problemChanged();
}

}  // namespace harmolade
