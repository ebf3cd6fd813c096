#pragma once
// The state of the account sheet: the player's settings that belong to no single song and the account
// on the maker's server. Signed out it is the "Profile" page, which offers sign-in; signed in, the
// "Account" page with the address, sign-out and deletion. The page follows the account store alone,
// so a sign-in made on the pushed sign-in screen turns the sheet to the "Account" page at once.
// The switch for suggestions from the music library is part of both pages. Main thread.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

namespace harmolade {

class AccountStore;
class ListeningTaste;
class Settings;
class SignInModel;

class AccountSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    Q_PROPERTY(bool linked READ linked NOTIFY linkedChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(bool listeningFooterShown READ listeningFooterShown NOTIFY accountChanged)
    Q_PROPERTY(bool confirmingDelete READ confirmingDelete WRITE setConfirmingDelete NOTIFY confirmingDeleteChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool hasProblem READ hasProblem NOTIFY problemChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString youPlayHeader READ youPlayHeader CONSTANT)
    Q_PROPERTY(QString signedInAsHeader READ signedInAsHeader CONSTANT)
    Q_PROPERTY(QString listeningTitle READ listeningTitle CONSTANT)
    Q_PROPERTY(QString listeningFooter READ listeningFooter CONSTANT)
    Q_PROPERTY(QString signInTitle READ signInTitle CONSTANT)
    Q_PROPERTY(QString signInFooter READ signInFooter CONSTANT)
    Q_PROPERTY(QString signOutTitle READ signOutTitle CONSTANT)
    Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
    Q_PROPERTY(QString deleteFooter READ deleteFooter CONSTANT)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
    Q_PROPERTY(QString deleteFailedTitle READ deleteFailedTitle CONSTANT)
    Q_PROPERTY(QString okTitle READ okTitle CONSTANT)
    Q_PROPERTY(QString acknowledgementsTitle READ acknowledgementsTitle CONSTANT)

public:
    AccountSheet(AccountStore& account, ListeningTaste& listening, Settings& settings, QObject* parent = nullptr);
    ~AccountSheet() override;

    bool signedIn() const;
    // "Profile" signed out, "Account" signed in.
    QString pageTitle() const;
    QString email() const;
    bool linked() const;
    bool asking() const { return asking_; }
    // "Suggestions start once you sign in." shows only while signed out.
    bool listeningFooterShown() const { return !signedIn(); }
    bool confirmingDelete() const { return confirmingDelete_; }
    void setConfirmingDelete(bool confirming);
    QString problem() const { return problem_; }
    bool hasProblem() const { return !problem_.isEmpty(); }

    QString doneTitle() const { return QStringLiteral("Done"); }
    QString youPlayHeader() const { return QStringLiteral("You play"); }
    QString signedInAsHeader() const { return QStringLiteral("Signed in as"); }
    QString listeningTitle() const { return QStringLiteral("Suggest songs from my music library"); }
    QString listeningFooter() const { return QStringLiteral("Suggestions start once you sign in."); }
    QString signInTitle() const { return QStringLiteral("Sign in"); }
    QString signInFooter() const { return QStringLiteral("An account is optional."); }
    QString signOutTitle() const { return QStringLiteral("Sign out"); }
    QString deleteTitle() const { return QStringLiteral("Delete account"); }
    QString deleteFooter() const {
        return QStringLiteral("Erases your account from Harmolade's servers. Your songs and practice stay on this device.");
    }
    QString deleteQuestion() const { return QStringLiteral("Delete your account?"); }
    QString cancelTitle() const { return QStringLiteral("Cancel"); }
    QString deleteFailedTitle() const { return QStringLiteral("Couldn't delete the account"); }
    QString okTitle() const { return QStringLiteral("OK"); }
    QString acknowledgementsTitle() const { return QStringLiteral("Acknowledgements"); }

    // The sheet was presented: it starts with no question and no problem up.
    Q_INVOKABLE void opened();
    // The sheet went away; what its calls still bring back is no longer shown.
    Q_INVOKABLE void closed();

    // "Done".
    Q_INVOKABLE void done();
    // "Sign out": signs out, then closes the sheet.
    Q_INVOKABLE void signOut();
    // The page's "Delete account" only asks.
    Q_INVOKABLE void askToDelete();
    // The question's "Delete account": closes the sheet once the account is gone, else shows why.
    Q_INVOKABLE void deleteAccount();
    // The alert's "OK".
    Q_INVOKABLE void clearProblem();
    // The switch asked for this value; it never sets `linked` itself. On: asks for access (the switch
    // is disabled until the link, upload included, has ended); off: unlinks at once.
    Q_INVOKABLE void setLinked(bool on);

    // The sign-in screen pushed from the "Sign in" row; its corner button closes the whole sheet.
    // A new one each time, owned by the sheet.
    Q_INVOKABLE QObject* makeSignIn();

signals:
    void accountChanged();
    void linkedChanged();
    void askingChanged();
    void confirmingDeleteChanged();
    void problemChanged();
    // The sheet should close.
    void dismissRequested();

private:
    void setProblem(const QString& problem);

    AccountStore& account_;
    ListeningTaste& listening_;
    Settings& settings_;
    bool asking_ = false;
    bool confirmingDelete_ = false;
    QString problem_;
    // Counts presentations, so a call started for one never reports to a later one.
    int presentation_ = 0;
    QPointer<SignInModel> signIn_;
};

}  // namespace harmolade
