#pragma once
// A Guitar Pro file that reached the application from outside and waits for the song it belongs to,
// and the short-lived expectation, recorded while the user fetches a tab for a song, that names
// that song.

#include <filesystem>
#include <optional>

#include <QDateTime>
#include <QString>

#include "app/shell/Settings.h"
#include "core/Date.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

// The song a tab is being fetched for, and since when.
inline const SettingKey<QString> pendingTabSong{"pendingTab.song", QString()};
inline const SettingKey<QDateTime> pendingTabStarted{"pendingTab.started", QDateTime()};

struct ArrivingTab {
    // How long an expectation names the song of an arriving tab.
    static constexpr qint64 kExpectationMilliseconds = 1800 * 1000;

    Uuid id;
    std::filesystem::path file;     // the private copy, "arriving-tabs/<UUID>.<ext>"
    std::optional<Song> suggested;  // the expected song as it was when the tab arrived

    bool operator==(const ArrivingTab&) const = default;

    // The user is fetching a tab for this song, from now on.
    static void expect(Settings& settings, const Uuid& songID, Date now);
    // The song of an expectation recorded less than 30 minutes before `now` (or after it); nothing
    // without a valid one.
    static std::optional<Uuid> expectedSongID(const Settings& settings, Date now);
    // The expectation ends once a tab was attached to a song.
    static void forgetExpectation(Settings& settings);

    // Removes the private copy; errors are ignored.
    void deleteFile() const;
};

}  // namespace harmolade
