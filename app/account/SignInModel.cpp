/*
 * Holds the state behind a two-step form and announces each change through changed(). A successful
 * sendCode() fills sentTo_ and so moves to the code step; useDifferentEmail() empties it and goes
 * back. Only one call runs at a time: sendCode() and verify() return early while working_ is set,
 * and their handlers clear it before they emit.
 */
#include "app/account/SignInModel.h"

#include "app/account/AccountStore.h"
#include "app/account/WhenFinished.h"
#include "shared/BlankTrimming.h"

namespace harmolade {

namespace {

constexpr qsizetype kCodeLength = 6;

// Characters as the user counts them in a code: code points (a digit outside the BMP is one).
qsizetype length(const QString& text) { return text.toUcs4().size(); }

}  // namespace

SignInModel::SignInModel(AccountStore& account, std::function<void()> close, QObject* parent)
    : QObject(parent), account_(account), close_(std::move(close)) {}

QString SignInModel::title() const {
    return codeStep() ? QStringLiteral("Check your email") : QStringLiteral("Welcome to Harmolade");
}

QString SignInModel::subtitle() const {
    if (sentTo_) return QStringLiteral("Enter the 6-digit code we sent to ") + *sentTo_ + QLatin1Char('.');
    return QStringLiteral("Enter your email to get started.");
}

bool SignInModel::canContinue() const {
    if (working_) return false;
    if (codeStep()) return length(code_) == kCodeLength;
    return email_.contains(QLatin1Char('@'));
}

QString SignInModel::cornerButtonTitle() const {
    return close_ ? QStringLiteral("Close") : QStringLiteral("Skip sign-in");
}

void SignInModel::setEmail(const QString& email) {
    if (email_ == email) return;
    email_ = email;
    emit changed();
}

// Typing "12a34567" keeps "123456", emits because the field differs, and starts the check. A
// repeated notification with the same six digits asks again, but verify() ignores it while a call
// is out.
void SignInModel::codeChanged(const QString& typed) {
    QString digits;
    qsizetype kept = 0;
    for (const char32_t c : typed.toUcs4()) {
        if (kept == kCodeLength) break;
        if (!QChar::isNumber(c)) continue;
        digits += QString::fromUcs4(&c, 1);
        ++kept;
    }
    const bool changedHere = digits != code_;
    code_ = digits;
    // Also when only the field differs (a letter typed): the field shows the digits again.
    if (changedHere || typed != digits) emit changed();
    if (length(code_) == kCodeLength) verify();
}

void SignInModel::continueClicked() {
    if (codeStep())
        verify();
    else
        sendCode();
}

void SignInModel::sendCode() {
    // The trimmed address is captured by the handler, so sentTo_ names the address that was really
    // used even if the field is edited while the call is out.
    const QString address = trimmedBlanks(email_);
    if (working_ || !address.contains(QLatin1Char('@'))) return;
    working_ = true;
    problem_.reset();
    emit changed();
    whenFinished(account_.startEmailSignIn(address), this, [this, address](const QFuture<ApiOutcome>& call) {
        // A cancelled call has no result; it is treated as an unreachable server, so the form
        // becomes usable again and shows a problem.
        const ApiOutcome outcome = call.resultCount() ? call.result() : ApiOutcome(ApiFailure::unreachable());
        working_ = false;
        if (outcome) {
            sentTo_ = address;
            // Digits typed for an earlier code are dropped. The focus request comes after
            // changed(), when the view has been told of the code step.
            code_.clear();
            emit changed();
            emit focusRequested();
        } else {
            problem_ = outcome.failureText();
            emit changed();
        }
    });
}

void SignInModel::verify() {
    if (working_ || !sentTo_ || length(code_) != kCodeLength) return;
    working_ = true;
    problem_.reset();
    emit changed();
    whenFinished(account_.verifyEmailCode(*sentTo_, code_), this, [this](const QFuture<ApiOutcome>& call) {
        const ApiOutcome outcome = call.resultCount() ? call.result() : ApiOutcome(ApiFailure::unreachable());
        working_ = false;
        // Emptying the code after a refusal lets the next six digits start a new check by
        // themselves.
        if (!outcome) {
            problem_ = outcome.failureText();
            code_.clear();
        }
        emit changed();
    });
}

void SignInModel::resendCode() {
    // sendCode() reads the e-mail field, so the address of the last code is put back there first.
    if (!sentTo_) return;
    setEmail(*sentTo_);
    sendCode();
}

void SignInModel::useDifferentEmail() {
    sentTo_.reset();
    code_.clear();
    problem_.reset();
    emit changed();
}

void SignInModel::close() {
    if (close_)
        close_();
    else
        account_.skipSignIn();
}

}  // namespace harmolade
