#pragma once
// The state of the sign-in screen. Built by the sign-in gate without a close action, so its corner
// button reads "Skip sign-in" and goes on without an account; built with one, it reads "Close".
//
// Stand-in until the e-mail code sign-in arrives: only the corner button works.

#include <functional>

#include <QObject>
#include <QString>

namespace harmolade {

class AccountStore;

class SignInModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString cornerButtonTitle READ cornerButtonTitle CONSTANT)

public:
    SignInModel(AccountStore& account, std::function<void()> close = {}, QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Welcome to Harmolade"); }
    QString subtitle() const;
    QString cornerButtonTitle() const;

    Q_INVOKABLE void cornerButtonClicked();

private:
    AccountStore& account_;
    std::function<void()> close_;
};

}  // namespace harmolade
