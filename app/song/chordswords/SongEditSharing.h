#pragma once
// What the song screen's chords and words use of the account and of the exchange of shared edits:
// whether a user is signed in, the session token, the fetch of other players' edits and the upload
// of the user's own. The application's is AccountEditSharing, over its account store and its
// EditSharing; tests hand in their own. Main thread.

#include <optional>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QString>

#include "app/sync/EditSharing.h"
#include "core/edits/SharedEdit.h"

namespace harmolade {

class AccountStore;
struct Song;
struct SongAnalysis;

class SongEditSharing : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // An account is present and the session token is stored.
    virtual bool isSignedIn() const = 0;
    virtual std::optional<QString> sessionToken() const = 0;
    // Other players' edits of the song's copy; an empty list for any failure or while sharing is off.
    virtual QFuture<std::vector<SharedEdit>> communityEdits(const Song& song, const SongAnalysis* analysis,
                                                            std::optional<double> duration) = 0;
    // Sends the user's edits of a copy; the outcome is not reported.
    virtual void upload(const EditSharing::Copy& copy, std::vector<SharedEdit> edits, const QString& token) = 0;

signals:
    // The user signed in or out.
    void signedInChanged();
};

// The application's: the account store's sign-in, the Keychain's token, EditSharing's server calls.
class AccountEditSharing final : public SongEditSharing {
    Q_OBJECT

public:
    AccountEditSharing(AccountStore& account, EditSharing& sharing, QObject* parent = nullptr);

    bool isSignedIn() const override;
    std::optional<QString> sessionToken() const override;
    QFuture<std::vector<SharedEdit>> communityEdits(const Song& song, const SongAnalysis* analysis,
                                                    std::optional<double> duration) override;
    void upload(const EditSharing::Copy& copy, std::vector<SharedEdit> edits, const QString& token) override;

private:
    AccountStore& account_;
    EditSharing& sharing_;
};

}  // namespace harmolade
