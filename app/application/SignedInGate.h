#pragma once
// Stands around the library view in the library window: the sign-in screen until the user has signed
// in or chosen to go on without an account, the library from then on. The decision is read afresh on
// each evaluation (the session token is looked up in the secret store every time); it follows every
// change of the account store, and the window evaluates again when it becomes active. While the gate
// is shown it refreshes the account from the server once per change of the stored account's id.
// Main thread.

#include <optional>

#include <QFuture>
#include <QObject>

#include "core/Uuid.h"

namespace harmolade {

class AccountStore;

class SignedInGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    explicit SignedInGate(AccountStore& account, QObject* parent = nullptr);

    // Signed in, or else sign-in skipped.
    bool isOpen() const { return open_; }

    Q_INVOKABLE void evaluate();

    // Shown: the refresh runs now and again whenever the account's id changes. Hidden: it stops.
    void setShown(bool shown);

signals:
    void openChanged();

private:
    void accountChanged();
    void refreshIfKeyChanged();

    AccountStore& account_;
    bool open_ = false;
    bool shown_ = false;
    // The account id the last refresh ran for (itself absent when no account was stored).
    std::optional<std::optional<Uuid>> refreshedFor_;
    QFuture<void> refreshing_;
};

}  // namespace harmolade
