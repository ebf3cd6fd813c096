#pragma once
// What the application hands each song screen: the shared services the screen watches and changes,
// and how it makes the objects it owns (tests hand in offline players, fake pages and recording
// parts). A later part of the screen adds here what it needs.

#include <functional>
#include <memory>
#include <optional>

#include <QUrl>

#include "app/song/sync/SongAlignment.h"

namespace harmolade {

class Analytics;
class Catalog;
class FindSongSheets;
class KeyboardPresence;
class PageHost;
class Scheduler;
class Settings;
class SongAnalyzer;
class SongChordsWords;
class SongEditSharing;
class SongCommandsModel;
class SongLayout;
class SongLibrary;
class SongPractice;
class SongPreparer;
class SongScreen;
class SongSync;
class SongTabs;
class SongTour;
class SongTransport;
class SongVideo;
class SongWordsStore;
class StemPlayer;
struct Song;
class TabBrowserSheet;
class TunerEngine;
class YouTubeVideoController;

// How the screen makes each of its parts; an empty entry makes the ordinary part. Each part is made
// once, as a child of the screen, before the screen wires anything.
struct SongScreenParts {
    std::function<SongTransport*(SongScreen&)> transport;
    std::function<SongPractice*(SongScreen&)> practice;
    std::function<SongSync*(SongScreen&)> sync;
    std::function<SongTabs*(SongScreen&)> tabs;
    std::function<SongLayout*(SongScreen&)> layout;
    std::function<SongChordsWords*(SongScreen&)> chordsWords;
    std::function<SongVideo*(SongScreen&)> video;
    std::function<SongTour*(SongScreen&)> tour;
    std::function<SongCommandsModel*(SongScreen&)> commands;
};

struct SongScreenEnv {
    // The owned objects come from the sound device, the notation page in a web view and the video page.
    SongScreenEnv(SongLibrary& library, SongPreparer& preparer, SongAnalyzer& analyzer, SongWordsStore& words,
                  Analytics& analytics, Settings& settings, Scheduler& scheduler, KeyboardPresence& keyboard);

    SongLibrary& library;
    SongPreparer& preparer;
    SongAnalyzer& analyzer;
    SongWordsStore& words;  // also says whether speech can be transcribed here
    Analytics& analytics;
    Settings& settings;
    Scheduler& scheduler;
    KeyboardPresence& keyboard;

    std::function<std::unique_ptr<StemPlayer>()> makePlayer;
    std::function<std::unique_ptr<PageHost>()> makePageHost;
    std::function<std::unique_ptr<YouTubeVideoController>()> makeVideo;
    // A tuner engine on the default input; each opening of the tuner gets a new one.
    std::function<std::unique_ptr<TunerEngine>()> makeTunerEngine;
    // The snap, fill and line-up of the sync; the application's runs on the stems.
    SongAlignment alignment;
    // The maker's catalogue, asked which tab other players of a song use; none: no recommendation.
    Catalog* catalog = nullptr;
    // The tab browser sheet of one opening, on the song, starting on a page (none: the song's search);
    // none: no browser can be shown here.
    std::function<std::unique_ptr<TabBrowserSheet>(const Song&, const std::optional<QUrl>&)> makeTabBrowser;
    // Sign-in and the exchange of shared chord and word edits; none: signed out, nothing shared.
    SongEditSharing* editSharing = nullptr;
    // The application's find-a-song sheets, for a video song's sheet that finds its own copy; none: no sheet.
    FindSongSheets* findSongs = nullptr;
    SongScreenParts parts;
};

}  // namespace harmolade
