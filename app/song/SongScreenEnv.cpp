#include "app/song/SongScreenEnv.h"

#include "app/notation/WebPageHost.h"
#include "app/playback/DeviceCapture.h"
#include "app/playback/StemPlayer.h"
#include "app/playback/TunerEngine.h"
#include "app/playback/engine/DeviceOutput.h"
#include "app/web/YouTubeVideoController.h"

namespace harmolade {

SongScreenEnv::SongScreenEnv(SongLibrary& songLibrary, SongPreparer& songPreparer, SongAnalyzer& songAnalyzer,
                             SongWordsStore& wordsStore, Analytics& analyticsFacade, Settings& settingsStore,
                             Scheduler& clock, KeyboardPresence& keyboardPresence)
    : library(songLibrary),
      preparer(songPreparer),
      analyzer(songAnalyzer),
      words(wordsStore),
      analytics(analyticsFacade),
      settings(settingsStore),
      scheduler(clock),
      keyboard(keyboardPresence),
      makePlayer([&clock] { return std::make_unique<StemPlayer>(std::make_unique<audio::DeviceOutput>(), clock); }),
      makePageHost([] { return std::make_unique<WebPageHost>(); }),
      makeVideo([] { return std::make_unique<YouTubeVideoController>(); }),
      makeTunerEngine([&clock] { return std::make_unique<TunerEngine>(std::make_unique<DeviceCapture>(), clock); }),
      alignment(SongAlignment::real()) {}

}  // namespace harmolade
