/*
 * Gives each listed event the text name under which Analytics hands it to the sink. The names are
 * the enumerators in lower case with underscores, so tabAttached becomes "tab_attached". They are
 * what the receiving side sees, so renaming an enumerator is harmless, while changing a text
 * starts a new event there.
 */
#include "app/account/AnalyticsEvent.h"

namespace harmolade {

// The views point at string literals, which last as long as the program, so callers may keep them.
// With no default branch, compilers that check switches over enums can warn when a new enumerator
// has no name here.
std::string_view rawValue(AnalyticsEvent event) {
    switch (event) {
    // Sent by Analytics::start() straight to the sink, not through capture().
    case AnalyticsEvent::appFirstOpened: return "app_first_opened";
    case AnalyticsEvent::songAdded: return "song_added";
    case AnalyticsEvent::songAddFailed: return "song_add_failed";
    case AnalyticsEvent::songOpened: return "song_opened";
    case AnalyticsEvent::tabAttached: return "tab_attached";
    case AnalyticsEvent::tabBrowserOpened: return "tab_browser_opened";
    case AnalyticsEvent::tabDownloadFinished: return "tab_download_finished";
    case AnalyticsEvent::tabDownloadButtonFound: return "tab_download_button_found";
    case AnalyticsEvent::listeningSourceChosen: return "listening_source_chosen";
    case AnalyticsEvent::musicAccessResult: return "music_access_result";
    case AnalyticsEvent::suggestionsShown: return "suggestions_shown";
    case AnalyticsEvent::suggestionTapped: return "suggestion_tapped";
    case AnalyticsEvent::tutorialStarted: return "tutorial_started";
    case AnalyticsEvent::tutorialStepDone: return "tutorial_step_done";
    case AnalyticsEvent::tutorialEnded: return "tutorial_ended";
    case AnalyticsEvent::trickyMarked: return "tricky_marked";
    case AnalyticsEvent::songLearned: return "song_learned";
    case AnalyticsEvent::speedTrainerOpened: return "speed_trainer_opened";
    case AnalyticsEvent::tunerOpened: return "tuner_opened";
    case AnalyticsEvent::syncEditorOpened: return "sync_editor_opened";
    // A successful code check reports either this or "signed_in", depending on the server's
    // "created" value.
    case AnalyticsEvent::accountCreated: return "account_created";
    case AnalyticsEvent::signedIn: return "signed_in";
    case AnalyticsEvent::signInSkipped: return "sign_in_skipped";
    case AnalyticsEvent::accountDeleted: return "account_deleted";
    case AnalyticsEvent::songViewChanged: return "song_view_changed";
    case AnalyticsEvent::chordFixed: return "chord_fixed";
    case AnalyticsEvent::wordsWrittenDown: return "words_written_down";
    case AnalyticsEvent::wordFixed: return "word_fixed";
    case AnalyticsEvent::wordsAutomaticAnswered: return "words_automatic_answered";
    case AnalyticsEvent::swearWordsChanged: return "swear_words_changed";
    case AnalyticsEvent::sharedEditsAnswered: return "shared_edits_answered";
    case AnalyticsEvent::sharedEditsApplied: return "shared_edits_applied";
    }
    // Reached only by a value without a case above; the name is then empty.
    return {};
}

}  // namespace harmolade
