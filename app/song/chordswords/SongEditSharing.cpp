/*
 * Forwards sign-in queries, fetches and uploads to two borrowed objects and keeps no state of its
 * own, so each answer is current when asked.
 */
#include "app/song/chordswords/SongEditSharing.h"

#include "app/account/AccountStore.h"
#include "shared/secrets/Keychain.h"

namespace harmolade {

// Both arguments are held by reference, so they must outlive this object's calls.
AccountEditSharing::AccountEditSharing(AccountStore& account, EditSharing& sharing, QObject* parent)
    : SongEditSharing(parent), account_(account), sharing_(sharing) {
    // Signal chained to signal: listeners hear every accountChanged, even if isSignedIn() still
    // gives the same answer.
    connect(&account_, &AccountStore::accountChanged, this, &SongEditSharing::signedInChanged);
}

bool AccountEditSharing::isSignedIn() const { return account_.isSignedIn(); }

// Read afresh on each call, independently of isSignedIn().
std::optional<QString> AccountEditSharing::sessionToken() const { return Keychain::read(Keychain::sessionToken); }

QFuture<std::vector<SharedEdit>> AccountEditSharing::communityEdits(const Song& song, const SongAnalysis* analysis,
                                                                     std::optional<double> duration) {
    return sharing_.communityEdits(song, analysis, duration);
}

void AccountEditSharing::upload(const EditSharing::Copy& copy, std::vector<SharedEdit> edits, const QString& token) {
    sharing_.upload(copy, std::move(edits), token);
}

}  // namespace harmolade
