#pragma once
// One song of the library, stored as song.json in its folder.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "core/chords/ChordFix.h"
#include "core/sync/SyncPoint.h"
#include "core/sync/TabTimeMap.h"
#include "core/words/WordFix.h"
#include "shared/SongContentMode.h"
#include "shared/TrickySection.h"

namespace harmolade {

struct Song {
    // How the tab timing (tabOffset, syncPoints) was last set.
    enum class OffsetSource { automatic, manual, notFound };

    Uuid id;
    std::string title;
    std::string audioFileName;  // "original.<ext>"; empty for a song made from an online video
    std::optional<std::string> tabFileName;
    bool stemsReady = false;
    double tabOffset = 0;
    std::optional<std::vector<int>> visibleTracks;
    std::optional<std::string> youtubeID;
    std::optional<OffsetSource> offsetSource;
    std::optional<std::vector<SyncPoint>> syncPoints;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> genre;
    std::optional<std::string> year;
    std::optional<std::string> artworkURL;  // absolute URL
    std::optional<Date> addedAt;
    std::optional<Date> lastPlayedAt;
    std::optional<std::set<std::string>> editedFields;  // "title", "artist", "album", "genre"
    std::optional<bool> metadataLookedUp;
    std::optional<std::string> credit;
    std::optional<std::string> originalTabFileName;  // "tab.before-fixes.<ext>" while the tab carries fixes
    std::optional<std::string> addedFrom;            // "server", "library", "file", "mac"
    std::optional<std::string> tabSourceURL;         // absolute URL
    std::optional<std::vector<TrickySection>> trickySections;
    // 64-bit like the tricky sections' bars: a record from anywhere is read whole, and views clamp.
    std::optional<std::set<std::int64_t>> playedBars;
    std::optional<std::int64_t> barCount;
    std::optional<Date> learnedAt;
    std::optional<Date> gotItAskedAt;
    std::optional<std::vector<ChordFix>> chordFixes;
    std::optional<SongContentMode> lastView;
    std::optional<std::vector<WordFix>> wordFixes;
    std::optional<bool> wordsRemoved;
    std::optional<double> videoDuration;  // seconds

    bool operator==(const Song&) const = default;

    bool hasEdited(std::string_view field) const {
        return editedFields && editedFields->count(std::string(field)) > 0;
    }

    // The tricky sections not yet resolved, in stored order.
    std::vector<TrickySection> openTrickySections() const;
    // The share of the tab's bars played outside open tricky sections; 1 once the song is learned;
    // none without a bar count of at least 1.
    std::optional<double> learnedFraction() const;
    // Adds an open section over firstBar…lastBar (firstBar ≤ lastBar), marked at `now`, swallowing
    // the open sections it overlaps or touches, and keeps the list ordered by first bar.
    void markTricky(std::int64_t firstBar, std::int64_t lastBar, std::optional<std::string> name, Date now);
    // The stored played bars a tab can have (0 to the largest int); others name no bar of any tab.
    std::set<int> playedTabBars() const;
    // Played bars stored and not yet learned: the user has started on the song.
    bool isInProgress() const;
    // Stores a time map: its points (none when empty) and offset. The offset source becomes manual
    // unless the source was automatic and every point is automatic.
    void setTimeMap(const TabTimeMap& map);
    // The song takes another recording: its alignment to the old one (offset, its source, sync points)
    // and the user's fixes of the old one's chords and words no longer hold. Tab and practice stay.
    void forgetWorkOnTheRecording();

    // Loop passes over one tricky section and the top rate they reached.
    struct SectionPractice {
        std::int64_t loops = 0;
        float topRate = 0;
        bool operator==(const SectionPractice&) const = default;
    };
    // Adds what a practice session gathered: the bars played join `playedBars` (present afterwards),
    // loop counts add to the sections with those ids and their best rates keep the higher value.
    // Ids of sections no longer in the list are dropped.
    void recordPractice(const std::set<std::int64_t>& playedBars, const std::map<Uuid, SectionPractice>& sectionLoops);
    // The user says the song is learned: `learnedAt` and every open section's `resolvedAt` become now.
    void markLearned(Date now);
    // Resolves the first section with this id at `now`; nothing when there is none.
    void resolveTrickySection(const Uuid& sectionId, Date now);

    // Whether a comes before b when the newest songs come first: a was added later than b, a missing
    // date counting as the distant past. The library's "Recently Added" order and every other list of
    // songs newest first use this one rule.
    static bool isAddedLater(const Song& a, const Song& b);

    // Removes the decorations of video and download titles ("(Official Video)", ", Lyrics" …).
    static std::string cleanedTitle(const std::string& title);
    // Moves a leading "Artist - " out of the title; true when it changed anything.
    bool splitArtistFromTitle();
};

std::string_view toString(Song::OffsetSource source);
std::optional<Song::OffsetSource> offsetSourceFromString(std::string_view text);

json::OrderedJson toJson(const Song& song);
Song songFromJson(const json::Json& object);  // throws json::JsonDecodeError

// song.json as the library writes it: compact, fields in record order.
Result<std::string> encodeSong(const Song& song, int indent = -1);
// The song in song.json text, or why it is not one.
Result<Song> decodeSong(std::string_view text);

}  // namespace harmolade

template <>
struct std::hash<harmolade::Song> {
    std::size_t operator()(const harmolade::Song& s) const noexcept;
};
