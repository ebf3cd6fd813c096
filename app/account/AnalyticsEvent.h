#pragma once
// The usage events the application reports; each is sent under its raw value.

#include <string_view>

namespace harmolade {

enum class AnalyticsEvent {
    appFirstOpened,
    songAdded,
    songAddFailed,
    songOpened,
    tabAttached,
    tabBrowserOpened,
    tabDownloadFinished,
    tabDownloadButtonFound,
    listeningSourceChosen,
    musicAccessResult,
    suggestionsShown,
    suggestionTapped,
    tutorialStarted,
    tutorialStepDone,
    tutorialEnded,
    trickyMarked,
    songLearned,
    speedTrainerOpened,
    tunerOpened,
    syncEditorOpened,
    accountCreated,
    signedIn,
    signInSkipped,
    accountDeleted,
    songViewChanged,
    chordFixed,
    wordsWrittenDown,
    wordFixed,
    wordsAutomaticAnswered,
    swearWordsChanged,
    sharedEditsAnswered,
    sharedEditsApplied,
};

// "app_first_opened", "song_added", …
std::string_view rawValue(AnalyticsEvent event);

}  // namespace harmolade
