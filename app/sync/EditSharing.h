#pragma once
// The exchange of shared edits with the maker's server. While sharing is on ("edits.shared" is "on")
// and a user is signed in, the song screen uploads the shared edits of the open song whenever its
// fixes change, and fetches the edits other players made to the same copy of the song when it is
// shown. A copy is the song's artist and title with the recording's duration and first beat.
//
// Nothing here reaches the user: a failed upload is lost (the next change of the fixes sends the whole
// list again), and a failed fetch is an empty list. Uploads of one copy go out one after another, and
// of those waiting only the newest is sent, so an older list never reaches the server after a newer
// one. Main thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QString>

#include "app/shell/Catalog.h"
#include "core/JsonCoding.h"
#include "core/edits/SharedEdit.h"

namespace harmolade {

class AccountStore;
class Settings;
struct SongAnalysis;

class EditSharing : public QObject {
    Q_OBJECT

public:
    // Which copy of a song edits belong to.
    struct Copy {
        CatalogSongRef song;
        double duration = 0;  // seconds, > 0
        std::optional<double> firstBeat;

        bool operator==(const Copy&) const = default;
    };

    // The body of an upload.
    struct Upload {
        Copy copy;
        std::vector<SharedEdit> edits;
    };

    // The server's answer to a fetch.
    struct Reply {
        std::vector<SharedEdit> edits;
    };

    // Server calls go through the account store's Api with the stored session token.
    EditSharing(Settings& settings, AccountStore& account, QObject* parent = nullptr);
    ~EditSharing() override;

    // Exactly "on" (letter case counts).
    static bool isOn(const Settings& settings);
    // Any non-empty answer, whatever it says.
    static bool isAnswered(const Settings& settings);
    bool isOn() const { return isOn(settings_); }
    bool isAnswered() const { return isAnswered(settings_); }

    // Nothing for a song without a catalogue reference (no artist, or only blanks) or without a
    // duration above 0. The first beat is the analysis's first, when it has one.
    static std::optional<Copy> copy(const Song& song, const SongAnalysis* analysis, std::optional<double> duration);

    // PUT "/v1/edits" with the copy and the edits (an empty list too) under `token`. Returns at once;
    // the outcome is not reported.
    void upload(const Copy& copy, std::vector<SharedEdit> edits, const QString& token);

    // The edits other players made to the song's copy, in the server's order. Empty, without asking
    // the server, while sharing is off, nobody is signed in or the song makes no copy; empty too for
    // any failure of the call or an answer that does not read.
    QFuture<std::vector<SharedEdit>> communityEdits(const Song& song, const SongAnalysis* analysis,
                                                    std::optional<double> duration);

    // Uploads under way or waiting (for tests).
    int pendingUploads() const;

private:
    // The uploads of one copy: whether one is under way, and the newest one waiting behind it.
    struct Queue {
        bool sending = false;
        std::optional<std::pair<std::string, QString>> waiting;  // body, token
    };

    void send(const std::string& copyKey, const std::string& body, const QString& token);
    void sent(const std::string& copyKey);

    Settings& settings_;
    AccountStore& account_;
    std::map<std::string, Queue> queues_;  // by the copy's JSON text
};

// The copy as flat keys: "artist", "title", "duration", then "firstBeat" when known.
json::OrderedJson toJson(const EditSharing::Copy& copy);
// The copy's keys with "edits" beside them.
json::OrderedJson toJson(const EditSharing::Upload& upload);
// "edits" required, an array of shared edits; other keys ignored. Throws json::JsonDecodeError.
EditSharing::Reply editSharingReplyFromJson(const json::Json& object);

}  // namespace harmolade
