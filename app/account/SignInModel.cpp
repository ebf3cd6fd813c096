#include "app/account/SignInModel.h"

#include "app/account/AccountStore.h"

namespace harmolade {

SignInModel::SignInModel(AccountStore& account, std::function<void()> close, QObject* parent)
    : QObject(parent), account_(account), close_(std::move(close)) {}

QString SignInModel::subtitle() const {
    return QStringLiteral("Accounts come in a later version. You can use Harmolade fully without one.");
}

QString SignInModel::cornerButtonTitle() const {
    return close_ ? QStringLiteral("Close") : QStringLiteral("Skip sign-in");
}

void SignInModel::cornerButtonClicked() {
    if (close_)
        close_();
    else
        account_.skipSignIn();
}

}  // namespace harmolade
