#include "app/preparation/ImportQueue.h"

#include "app/account/Analytics.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/SongMetadata.h"
#include "core/audio/AudioFileDecoder.h"

namespace harmolade {

ImportQueue::ImportQueue(SongLibrary& library, SongPreparer& preparer, Analytics& analytics, SongMetadata& metadata,
                         QObject* parent)
    : QObject(parent), library_(library), preparer_(preparer), analytics_(analytics), metadata_(metadata) {}

std::string ImportQueue::addedFrom(const std::string& source) {
    if (source.rfind("server", 0) == 0) return "server";
    if (source == "library") return "library";
    return "file";
}

Result<Song> ImportQueue::add(const std::filesystem::path& file, const std::optional<std::string>& title,
                              const std::optional<std::string>& artist, const std::string& source) {
    // A file that does not decode whole (not audio, cut short, empty) would make a song that can never be
    // prepared: it is refused before anything is added.
    if (auto decoded = decodedAudioDuration(file); !decoded)
        return makeError(kErrorDomain, "That file isn't an audio file Harmolade can open.", kNotAudio);
    auto added = library_.addAudioFile(file, title, artist);
    if (!added) return added.error();
    Song song = *added;
    if (auto current = library_.song(song.id)) {
        song = *current;
        song.addedFrom = addedFrom(source);
        (void)library_.save(song);  // the returned song carries the source even when this save fails
    }
    analytics_.capture(AnalyticsEvent::songAdded, {{"source", source}});
    preparer_.prepare(song);
    // Started on the next turn of the event loop; nobody waits for it.
    QMetaObject::invokeMethod(this, [this] { (void)metadata_.backfill(library_); }, Qt::QueuedConnection);
    return song;
}

}  // namespace harmolade
