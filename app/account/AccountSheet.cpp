/*
 * Backs the account page by passing each request on to AccountStore or ListeningTaste and turning
 * their changes into signals of its own. The signed-in state, address and link state are read from
 * those two on demand; only the question, the problem text and the asking flag are kept here.
 * Sign-out and deletion finish later, so each notes the presentation number at its start and acts
 * on the page only if closed() has not raised it since.
 */
#include "app/account/AccountSheet.h"

#include "app/account/AccountStore.h"
#include "app/account/ListeningTaste.h"
#include "app/account/SignInModel.h"
#include "app/account/WhenFinished.h"
#include "app/shell/Settings.h"

namespace harmolade {

AccountSheet::AccountSheet(AccountStore& account, ListeningTaste& listening, Settings& settings, QObject* parent)
    : QObject(parent), account_(account), listening_(listening), settings_(settings) {
    connect(&account_, &AccountStore::accountChanged, this, &AccountSheet::accountChanged);
    // The new value is dropped: linked() asks listening_ again when the page reads it.
    settings_.onChange(keys::listeningAppleMusicLinked, this, [this](bool) { emit linkedChanged(); });
}

AccountSheet::~AccountSheet() = default;

bool AccountSheet::signedIn() const { return account_.isSignedIn(); }

QString AccountSheet::pageTitle() const { return signedIn() ? QStringLiteral("Account") : QStringLiteral("Profile"); }

QString AccountSheet::email() const { return account_.email(); }

bool AccountSheet::linked() const { return listening_.isLinked(); }

void AccountSheet::setConfirmingDelete(bool confirming) {
    if (confirmingDelete_ == confirming) return;
    confirmingDelete_ = confirming;
    emit confirmingDeleteChanged();
}

void AccountSheet::setProblem(const QString& problem) {
    if (problem_ == problem) return;
    problem_ = problem;
    emit problemChanged();
}

void AccountSheet::opened() {
    setConfirmingDelete(false);
    setProblem({});
}

// Raising the number cuts off calls still running: a deletion started at 0 that fails after one
// close finds 1 and shows no problem on the next opening.
void AccountSheet::closed() {
    ++presentation_;
    setConfirmingDelete(false);
    setProblem({});
}

void AccountSheet::done() { emit dismissRequested(); }

void AccountSheet::signOut() {
    const int presentation = presentation_;
    whenFinished(account_.signOut(), this, [this, presentation](const QFuture<void>&) {
        if (presentation == presentation_) emit dismissRequested();
    });
}

void AccountSheet::askToDelete() { setConfirmingDelete(true); }

void AccountSheet::deleteAccount() {
    setConfirmingDelete(false);
    const int presentation = presentation_;
    whenFinished(account_.deleteAccount(), this, [this, presentation](const QFuture<ApiOutcome>& outcome) {
        if (presentation != presentation_) return;
        // A cancelled call can finish without a result, and result() may not be read then, so that
        // case counts as an unreachable server.
        const ApiOutcome result = outcome.resultCount() > 0 ? outcome.result() : ApiOutcome(ApiFailure::unreachable());
        if (result.ok())
            emit dismissRequested();
        else
            setProblem(result.failureText());
    });
}

void AccountSheet::clearProblem() { setProblem({}); }

void AccountSheet::setLinked(bool on) {
    if (!on) {
        listening_.unlink();
        return;
    }
    if (asking_) return;
    asking_ = true;
    emit askingChanged();
    // The outcome is ignored here; a link that succeeded shows through the settings key watched in
    // the constructor.
    whenFinished(listening_.link(), this, [this](const QFuture<bool>&) {
        asking_ = false;
        emit askingChanged();
    });
}

QObject* AccountSheet::makeSignIn() {
    // Deletion waits for the event loop, since the old model may still be in use further up the
    // call stack.
    if (signIn_) signIn_->deleteLater();
    signIn_ = new SignInModel(account_, [this] { emit dismissRequested(); }, this);
    return signIn_;
}

}  // namespace harmolade
