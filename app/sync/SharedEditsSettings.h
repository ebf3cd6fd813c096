#pragma once
// The state of the sharing section on the account sheet (SharedEditsSection.qml): one switch for
// accepting other players' edits and sharing one's own. Shown only while a user is signed in.
// Switching writes "on" or "off" to "edits.shared" and reports the answer. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class AccountStore;
class Analytics;
class Settings;

class SharedEditsSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the sharing settings.")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)

public:
    SharedEditsSettings(Settings& settings, AccountStore& account, Analytics& analytics, QObject* parent = nullptr);

    // A user is signed in.
    bool shown() const;
    // "edits.shared" is exactly "on".
    bool on() const;
    // Writes "on" or "off" and sends "shared_edits_answered" {"yes": on, "where": "profile"}.
    void setOn(bool on);

    QString label() const { return QStringLiteral("Accept edits from other Harmolade users"); }
    QString footer() const { return QStringLiteral("Shares your fixes, never the words."); }

signals:
    void shownChanged();
    void onChanged();

private:
    Settings& settings_;
    AccountStore& account_;
    Analytics& analytics_;
};

}  // namespace harmolade
