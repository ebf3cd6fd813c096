#pragma once
// The settings screen of the media servers: the connected servers, renamed and removed in place, and
// the form that connects a new one, for the kind chosen in the "Server" picker. Choosing another kind
// gives a fresh form; so does closing the settings window. Main thread.

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/shell/ConnectSourceForm.h"
#include "app/shell/SourceAccountRows.h"

namespace harmolade {

class SourcesSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString connectedTitle READ connectedTitle CONSTANT)
    Q_PROPERTY(QString addTitle READ addTitle CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString removeTitle READ removeTitle CONSTANT)
    Q_PROPERTY(QString kindLabel READ kindLabel CONSTANT)
    Q_PROPERTY(QObject* accounts READ accounts CONSTANT)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY accountsChanged)
    Q_PROPERTY(QStringList kindNames READ kindNames CONSTANT)
    Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY kindChanged)
    Q_PROPERTY(QString kindCaption READ kindCaption NOTIFY kindChanged)
    Q_PROPERTY(QObject* form READ formObject NOTIFY kindChanged)

public:
    // `services` live as long as the application.
    explicit SourcesSettings(SourceServices services, QObject* parent = nullptr);
    ~SourcesSettings() override;

    QString connectedTitle() const { return QStringLiteral("Connected"); }
    QString addTitle() const { return QStringLiteral("Add a music server"); }
    QString emptyText() const { return QStringLiteral("No music servers yet."); }
    QString removeTitle() const { return QStringLiteral("Remove"); }
    QString kindLabel() const { return QStringLiteral("Server"); }

    SourceAccountRows* accounts() { return &rows_; }
    bool hasAccounts() const;

    // "Plex", "Jellyfin", "Emby", "Navidrome / Subsonic".
    QStringList kindNames() const;
    int kindIndex() const { return kindIndex_; }
    void setKindIndex(int index);
    SourceKind kind() const;
    // "Also " and the kind's detail and "."; empty for a kind without one.
    QString kindCaption() const;
    ConnectSourceForm& form() { return *form_; }

    // The account is gone from the store with its secret, without asking.
    Q_INVOKABLE void remove(const QString& accountId);
    // Renames the account unless the text is its name already, and gives the name to show: the one
    // the store now holds (trimmed, or the default name for blanks), or the text when the account is gone.
    Q_INVOKABLE QString rename(const QString& accountId, const QString& text);
    // The account's current name; empty when it is gone.
    Q_INVOKABLE QString nameOf(const QString& accountId) const;

    // The window closed: the next opening starts with a fresh Plex form. Work in flight runs on.
    Q_INVOKABLE void windowClosed();

signals:
    void accountsChanged();
    void kindChanged();

private:
    QObject* formObject() { return form_.get(); }
    void replaceForm();

    std::shared_ptr<SourceServices> services_;
    SourceAccountRows rows_;
    int kindIndex_ = 0;
    std::unique_ptr<ConnectSourceForm> form_;
};

}  // namespace harmolade
