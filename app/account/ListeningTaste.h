#pragma once
// The player's listening taste: once the user links the music library, a summary of what they listen
// to (the most played songs with their play counts, last-played dates and whether the user owns a
// copy) goes to the maker's server while signed in, at once on linking, then at most once every 24
// hours per account and library. The server knows the library by an identity made once per computer
// and kept in the secret store ("listening.library"); unlinking has the server drop the summary.
// Main thread; the library is read on the thread pool.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include "app/account/Api.h"
#include "app/shell/Settings.h"
#include "core/Date.h"
#include "core/JsonCoding.h"
#include "shared/finding/MacMusicLibrary.h"

namespace harmolade {

class AccountStore;
class Analytics;
class Scheduler;

namespace keys {
// The user linked the music library for suggestions.
inline const SettingKey<bool> listeningAppleMusicLinked{"listening.appleMusicLinked", false};
// The upload key (account id, "/", library identity) of the last upload the server accepted, and when.
inline const SettingKey<QString> listeningUploadedFor{"listening.uploadedFor", QString()};
inline const SettingKey<QDateTime> listeningUploadedAt{"listening.uploadedAt", QDateTime()};
}  // namespace keys

// Where everyone who shows suggestions hears that the taste changed: after every accepted upload and
// at every unlinking. One for the whole process, so that the screens observing it and the ListeningTaste
// posting to it need not know each other.
class ListeningTasteNotifier : public QObject {
    Q_OBJECT
public:
    static ListeningTasteNotifier& shared();
signals:
    void uploaded();
};

class ListeningTaste : public QObject {
    Q_OBJECT
public:
    // One played song as it is sent.
    struct Listened {
        std::string artist;
        std::string title;
        std::optional<std::string> appleId;  // never set by uploads
        std::int64_t plays = 0;
        std::optional<Date> lastPlayed;
        bool owned = false;
        bool operator==(const Listened&) const = default;
    };

    // What the server receives.
    struct Upload {
        std::string source = "apple_music";
        std::string library;  // the library's identity
        std::vector<Listened> songs;  // most played first
    };

    static constexpr std::size_t kMostSongs = 2000;
    static constexpr double kUploadIntervalSeconds = 86400;

    ListeningTaste(Settings& settings, AccountStore& account, Analytics& analytics,
                   std::shared_ptr<MacMusicLibrary> library, const Scheduler& clock, QObject* parent = nullptr);

    bool isLinked() const;

    // Asks whether the library can be read (the desktop may ask the user), reports the answer, and
    // when it can: links and uploads at once. Finishes with the answer, after the upload.
    QFuture<bool> link();

    // Unlinks, forgets the last upload, tells everyone; while signed in the server drops the summary
    // (not awaited).
    void unlink();

    // Sends the summary while linked and signed in, unless `force` is off and this account sent this
    // library's summary less than 24 hours ago. Every failure is dropped; the next trigger tries
    // again. Stopping `stop` abandons the request.
    QFuture<void> upload(bool force, std::stop_token stop = {});

    // The query that names this computer's library to the server, {"library": identity}. The identity
    // is made and stored the first time; nothing when it cannot be stored, since an identity the
    // server would never see again names nothing.
    std::optional<ApiQuery> libraryQuery();

private:
    std::optional<QString> libraryIdentity();
    bool uploadedRecently(const QString& uploadKey) const;

    Settings& settings_;
    AccountStore& account_;
    Analytics& analytics_;
    std::shared_ptr<MacMusicLibrary> library_;
    const Scheduler& clock_;
};

json::OrderedJson toJson(const ListeningTaste::Listened& listened);
json::OrderedJson toJson(const ListeningTaste::Upload& upload);

// The first kMostSongs played songs as they are sent.
std::vector<ListeningTaste::Listened> listenedSongs(std::vector<MacMusicLibrary::Played> played);

}  // namespace harmolade
