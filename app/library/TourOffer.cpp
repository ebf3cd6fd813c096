/*
 * Decides when the guided tour is offered and starts or declines it. The stored tutorial step is
 * the state behind the prompt: both startTour and notNow overwrite it, and its change comes back
 * through the settings as the changed signal that makes views read the offer again.
 */
#include "app/library/TourOffer.h"

#include "app/account/Analytics.h"
#include "app/practice/Tutorial.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"

namespace harmolade {

TourOffer::TourOffer(SongLibrary& library, Settings& settings, Analytics& analytics, std::function<QString()> query,
                     std::function<void(const Uuid&)> select, QObject* parent)
    : QObject(parent),
      library_(library),
      settings_(settings),
      analytics_(analytics),
      query_(std::move(query)),
      select_(std::move(select)) {
    connect(&library_, &SongLibrary::songsChanged, this, &TourOffer::changed);
    settings_.onChange(keys::tutorialStep, this, [this](int) { emit changed(); });
}

bool TourOffer::showsPrompt() const {
    return settings_.value(keys::tutorialStep) == Tutorial::tourNotStarted && query_().isEmpty() && showsButton();
}

bool TourOffer::showsButton() const { return Tutorial::song(library_).has_value(); }

void TourOffer::startTour() {
    analytics_.capture(AnalyticsEvent::tutorialStarted);
    const auto song = Tutorial::song(library_);
    if (!song) return;
    // Stored before the song is selected, so whatever reacts to the selection already finds the
    // tour at its play step.
    settings_.setValue(keys::tutorialStep, Tutorial::rawValue(Tutorial::Step::play));
    select_(song->id);
}

void TourOffer::notNow() { settings_.setValue(keys::tutorialStep, Tutorial::tourEnded); }

}  // namespace harmolade
