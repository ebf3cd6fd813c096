#pragma once
// The one entry through which an audio file becomes a new song: the library adds it, the source is
// recorded, analytics hears of it, the separation queue takes it and the metadata look-up starts.
// Main thread.

#include <filesystem>
#include <optional>
#include <string>

#include <QObject>
#include <QUrl>

#include "core/Result.h"
#include "shared/Song.h"

namespace harmolade {

class Analytics;
class SongLibrary;
class SongMetadata;
class SongPreparer;

class ImportQueue : public QObject {
    Q_OBJECT

public:
    ImportQueue(SongLibrary& library, SongPreparer& preparer, Analytics& analytics, SongMetadata& metadata,
                QObject* parent = nullptr);

    static constexpr const char* kErrorDomain = "ImportQueue";
    // The code of the refusal of a file that does not decode to audio (nothing is added).
    static constexpr int kNotAudio = 1;

    // `source`: "file", "library", or "server_" and the server kind; stored reduced in `addedFrom`.
    // The file must decode whole to audio of some length.
    Result<Song> add(const std::filesystem::path& file, const std::optional<std::string>& title,
                     const std::optional<std::string>& artist, const std::string& source);

    // "server" for a source that begins with "server", "library" for "library", else "file".
    static std::string addedFrom(const std::string& source);

private:
    SongLibrary& library_;
    SongPreparer& preparer_;
    Analytics& analytics_;
    SongMetadata& metadata_;
};

}  // namespace harmolade
