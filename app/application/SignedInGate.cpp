/*
 * Derives one open flag from the account store and runs the account refresh while shown. Store
 * changes and setShown() both lead through evaluate() and then refreshIfKeyChanged(), which
 * remembers the id it last ran for.
 */
#include "app/application/SignedInGate.h"

#include "app/account/AccountStore.h"

namespace harmolade {

SignedInGate::SignedInGate(AccountStore& account, QObject* parent) : QObject(parent), account_(account) {
    connect(&account_, &AccountStore::accountChanged, this, &SignedInGate::accountChanged);
    connect(&account_, &AccountStore::skippedSignInChanged, this, &SignedInGate::evaluate);
    open_ = account_.isSignedIn() || account_.skippedSignIn();
}

void SignedInGate::evaluate() {
    // The secret store first; the skip flag only when not signed in.
    const bool open = account_.isSignedIn() || account_.skippedSignIn();
    if (open == open_) return;
    open_ = open;
    emit openChanged();
}

void SignedInGate::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    if (shown_) {
        evaluate();
        refreshIfKeyChanged();
    } else {
        // Forgetting the id makes the next showing refresh again, even for the same account.
        refreshedFor_.reset();
        if (refreshing_.isValid() && !refreshing_.isFinished()) refreshing_.cancel();
    }
}

void SignedInGate::accountChanged() {
    evaluate();
    refreshIfKeyChanged();
}

void SignedInGate::refreshIfKeyChanged() {
    if (!shown_) return;
    const std::optional<Uuid> key = account_.account() ? std::optional(account_.account()->id) : std::nullopt;
    // An empty outer optional means no refresh since the gate was shown; an empty inner one means
    // it ran without an account.
    if (refreshedFor_ && *refreshedFor_ == key) return;
    // Stored before refresh() is called, so a change reported during that call with the same id
    // starts no second refresh.
    refreshedFor_ = key;
    if (refreshing_.isValid() && !refreshing_.isFinished()) refreshing_.cancel();
    refreshing_ = account_.refresh();
}

}  // namespace harmolade
