#pragma once
// The state of the sign-in screen: an e-mail address, then the six-digit code the server mailed to it,
// or going on without an account. The step follows `sentTo` alone: the e-mail step while no code was
// sent, the code step after. Every call goes through the account store; the screen never closes itself
// after a sign-in: the store becomes signed in and whatever shows the screen replaces it.
//
// Built by the sign-in gate without a close action, its corner button reads "Skip sign-in" and goes
// on without an account; built with one (pushed from the account screen), it reads "Close". A call
// that finishes after the model is gone changes nothing. Main thread.

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

namespace harmolade {

class AccountStore;

class SignInModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE codeChanged NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    Q_PROPERTY(QString continueTitle READ continueTitle CONSTANT)
    Q_PROPERTY(QString emailPlaceholder READ emailPlaceholder CONSTANT)
    Q_PROPERTY(QString codePlaceholder READ codePlaceholder CONSTANT)
    Q_PROPERTY(QString sendNewCodeTitle READ sendNewCodeTitle CONSTANT)
    Q_PROPERTY(QString differentEmailTitle READ differentEmailTitle CONSTANT)
    Q_PROPERTY(QString cornerButtonTitle READ cornerButtonTitle CONSTANT)

public:
    SignInModel(AccountStore& account, std::function<void()> close = {}, QObject* parent = nullptr);

    bool codeStep() const { return sentTo_.has_value(); }
    QString title() const;
    QString subtitle() const;
    QString email() const { return email_; }
    QString code() const { return code_; }
    const std::optional<QString>& sentTo() const { return sentTo_; }
    bool working() const { return working_; }
    QString problem() const { return problem_.value_or(QString()); }
    bool hasProblem() const { return problem_.has_value(); }
    // The main button: never while a call is out; in the code step with exactly six digits; in the
    // e-mail step once the address (as typed) has an "@".
    bool canContinue() const;

    QString continueTitle() const { return QStringLiteral("Continue"); }
    QString emailPlaceholder() const { return QStringLiteral("you@example.com"); }
    QString codePlaceholder() const { return QStringLiteral("123456"); }
    QString sendNewCodeTitle() const { return QStringLiteral("Send a new code"); }
    QString differentEmailTitle() const { return QStringLiteral("Use a different email"); }
    QString cornerButtonTitle() const;

    void setEmail(const QString& email);

    // The code field changed: only its numeric characters stay, at most six; six start the check.
    Q_INVOKABLE void codeChanged(const QString& typed);
    // The main button: sends the code in the e-mail step, checks it in the code step.
    Q_INVOKABLE void continueClicked();
    // Asks for a code for the trimmed address (also Return in the e-mail field).
    Q_INVOKABLE void sendCode();
    // Checks the code against the address it was sent to.
    Q_INVOKABLE void verify();
    // "Send a new code": a fresh code for the address the last one went to.
    Q_INVOKABLE void resendCode();
    // "Use a different email": back to the e-mail step, the address still in its field.
    Q_INVOKABLE void useDifferentEmail();
    // The corner button: closes the screen when it has a close action, else goes on without an account.
    Q_INVOKABLE void close();

signals:
    void changed();
    // The one text field on screen should take the keyboard focus.
    void focusRequested();

private:
    AccountStore& account_;
    std::function<void()> close_;
    QString email_;
    QString code_;
    std::optional<QString> sentTo_;
    bool working_ = false;
    std::optional<QString> problem_;
};

}  // namespace harmolade
